/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKIMGIO_ECAT7_H
#define LIBNUKIMGIO_ECAT7_H
/* ECAT 7 records shared by the ecat7 modules (reading, listing, matrix directory).

   An ECAT 7 file is made of 512-byte blocks numbered from 1: block 1 is the main header,
   block 2 the first block of the matrix directory, and every matrix is a subheader (one
   block; two for a 3D scan) followed by its data blocks. Every number of a header and of the
   directory is stored big-endian, reals as IEEE single; pixel data have the byte order their
   data_type names (VAX codes little-endian, SUN codes and IEEE reals big-endian).

   Records are plain structures owned by the caller, with the fields in the order of their
   block; their memory layout is not a disk format. Text fields hold exactly the bytes of the
   file and need not end with a NUL: print or copy them bounded by their width. The comment of
   each field is its byte offset in its block. */
#include "libnukimgio/libnukimgio_export.h"
#ifdef __cplusplus
extern "C" {
#endif

#define ECAT7_BLOCK_SIZE 512
#define ECAT7_FIRST_DIR_BLOCK 2
/* Entry slots in one directory block. */
#define ECAT7_DIR_ENTRIES 31

/* Data type codes (data_type of every subheader). */
#define ECAT7_BYTE_TYPE 1 /* signed 8-bit */
#define ECAT7_VAX_I2 2    /* 16-bit little-endian */
#define ECAT7_VAX_I4 3    /* 32-bit little-endian */
#define ECAT7_VAX_R4 4    /* VAX F-floating */
#define ECAT7_IEEE_R4 5   /* IEEE single, big-endian */
#define ECAT7_SUN_I2 6    /* 16-bit big-endian */
#define ECAT7_SUN_I4 7    /* 32-bit big-endian */

/* File type codes (file_type of the main header); the kind of subheader every matrix of the
   file carries follows from it. */
#define ECAT7_UNKNOWN 0
#define ECAT7_2DSCAN 1   /* Ecat7_2DScanheader */
#define ECAT7_IMAGE16 2  /* Ecat7Imageheader */
#define ECAT7_ATTEN 3    /* Ecat7Attenheader */
#define ECAT7_2DNORM 4   /* Ecat7_2DNormheader */
#define ECAT7_POLARMAP 5 /* Ecat7Polmapheader */
#define ECAT7_VOLUME8 6  /* Ecat7Imageheader */
#define ECAT7_VOLUME16 7 /* Ecat7Imageheader */
#define ECAT7_PROJ 8
#define ECAT7_PROJ16 9
#define ECAT7_IMAGE8 10    /* Ecat7Imageheader */
#define ECAT7_3DSCAN 11    /* Ecat7Scanheader */
#define ECAT7_3DSCAN8 12   /* Ecat7Scanheader */
#define ECAT7_3DNORM 13    /* Ecat7Normheader */
#define ECAT7_3DSCANFIT 14 /* Ecat7Scanheader */

/* Verbosity of all ecat7 functions: 0 prints nothing; nonzero prints trace lines on stdout;
   above 4 the matrix readers also list the subheader they read. Process-wide and
   unsynchronised. */
LIBNUKIMGIO_API extern int ECAT7_TEST;
/* Last failure text of the matrix readers, one line ending in "\n"; the header readers
   never write it, and a success leaves it as it was. */
LIBNUKIMGIO_API extern char ecat7errmsg[128];

/* Block 1. */
typedef struct {
  char magic_number[14];             /*   0 not tested */
  char original_file_name[32];       /*  14 */
  short int sw_version;              /*  46 */
  short int system_type;             /*  48 */
  short int file_type;               /*  50 ECAT7_2DSCAN .. ECAT7_3DSCANFIT */
  char serial_number[10];            /*  52 */
  int scan_start_time;               /*  62 seconds since 1970-01-01 00:00:00 UTC */
  char isotope_name[8];              /*  66 */
  float isotope_halflife;            /*  74 sec */
  char radiopharmaceutical[32];      /*  78 */
  float gantry_tilt;                 /* 110 */
  float gantry_rotation;             /* 114 */
  float bed_elevation;               /* 118 */
  float intrinsic_tilt;              /* 122 */
  short int wobble_speed;            /* 126 */
  short int transm_source_type;      /* 128 */
  float distance_scanned;            /* 130 */
  float transaxial_fov;              /* 134 */
  short int angular_compression;     /* 138 */
  short int coin_samp_mode;          /* 140 */
  short int axial_samp_mode;         /* 142 */
  float ecat_calibration_factor;     /* 144 */
  short int calibration_units;       /* 148 */
  short int calibration_units_label; /* 150 */
  short int compression_code;        /* 152 */
  char study_type[12];               /* 154 */
  char patient_id[16];               /* 166 */
  char patient_name[32];             /* 182 */
  char patient_sex;                  /* 214 */
  char patient_dexterity;            /* 215 */
  float patient_age;                 /* 216 */
  float patient_height;              /* 220 */
  float patient_weight;              /* 224 */
  int patient_birth_date;            /* 228 */
  char physician_name[32];           /* 232 */
  char operator_name[32];            /* 264 */
  char study_description[32];        /* 296 */
  short int acquisition_type;        /* 328 */
  short int patient_orientation;     /* 330 */
  char facility_name[20];            /* 332 */
  short int num_planes;              /* 352 */
  short int num_frames;              /* 354 */
  short int num_gates;               /* 356 */
  short int num_bed_pos;             /* 358 */
  float init_bed_position;           /* 360 */
  float bed_position[15];            /* 364 */
  float plane_separation;            /* 424 cm */
  short int lwr_sctr_thres;          /* 428 */
  short int lwr_true_thres;          /* 430 */
  short int upr_true_thres;          /* 432 */
  char user_process_code[10];        /* 434 */
  short int acquisition_mode;        /* 444 */
  float bin_size;                    /* 446 cm */
  float branching_fraction;          /* 450 */
  int dose_start_time;               /* 454 seconds since 1970-01-01 00:00:00 UTC */
  float dosage;                      /* 458 */
  float well_counter_corr_factor;    /* 462 */
  char data_units[32];               /* 466 */
  short int septa_state;             /* 498 */
  short int fill_cti[6];             /* 500 the stored bytes, not converted on any host */
} Ecat7Mainheader;

/* Image subheader (one block). */
typedef struct {
  short int data_type;           /*   0 */
  short int num_dimensions;      /*   2 */
  short int x_dimension;         /*   4 */
  short int y_dimension;         /*   6 */
  short int z_dimension;         /*   8 */
  float x_offset;                /*  10 */
  float y_offset;                /*  14 */
  float z_offset;                /*  18 */
  float recon_zoom;              /*  22 */
  float scale_factor;            /*  26 */
  short int image_min;           /*  30 */
  short int image_max;           /*  32 */
  float x_pixel_size;            /*  34 */
  float y_pixel_size;            /*  38 */
  float z_pixel_size;            /*  42 */
  int frame_duration;            /*  46 */
  int frame_start_time;          /*  50 */
  short int filter_code;         /*  54 */
  float x_resolution;            /*  56 */
  float y_resolution;            /*  60 */
  float z_resolution;            /*  64 */
  float num_r_elements;          /*  68 */
  float num_angles;              /*  72 */
  float z_rotation_angle;        /*  76 */
  float decay_corr_fctr;         /*  80 */
  int processing_code;           /*  84 */
  int gate_duration;             /*  88 */
  int r_wave_offset;             /*  92 */
  int num_accepted_beats;        /*  96 */
  float filter_cutoff_frequency; /* 100 */
  float filter_resolution;       /* 104 */
  float filter_ramp_slope;       /* 108 */
  short int filter_order;        /* 112 */
  float filter_scatter_fraction; /* 114 */
  float filter_scatter_slope;    /* 118 */
  char annotation[40];           /* 122 */
  float mt_1_1;                  /* 162 */
  float mt_1_2;                  /* 166 */
  float mt_1_3;                  /* 170 */
  float mt_2_1;                  /* 174 */
  float mt_2_2;                  /* 178 */
  float mt_2_3;                  /* 182 */
  float mt_3_1;                  /* 186 */
  float mt_3_2;                  /* 190 */
  float mt_3_3;                  /* 194 */
  float rfilter_cutoff;          /* 198 */
  float rfilter_resolution;      /* 202 */
  short int rfilter_code;        /* 206 */
  short int rfilter_order;       /* 208 */
  float zfilter_cutoff;          /* 210 */
  float zfilter_resolution;      /* 214 */
  short int zfilter_code;        /* 218 */
  short int zfilter_order;       /* 220 */
  float mt_1_4;                  /* 222 */
  float mt_2_4;                  /* 226 */
  float mt_3_4;                  /* 230 */
  short int scatter_type;        /* 234 */
  short int recon_type;          /* 236 */
  short int recon_views;         /* 238 */
  short int fill_cti[87];        /* 240 the stored bytes, not converted on any host */
  short int fill_user[48];       /* 414 the stored bytes, not converted on any host */
} Ecat7Imageheader;

/* 3D scan (sinogram) subheader: two blocks; the second holds only uncor_singles. */
typedef struct {
  short int data_type;              /*   0 */
  short int num_dimensions;         /*   2 */
  short int num_r_elements;         /*   4 */
  short int num_angles;             /*   6 */
  short int corrections_applied;    /*   8 */
  short int num_z_elements[64];     /*  10 planes per segment; their sum is the plane count */
  short int ring_difference;        /* 138 */
  short int storage_order;          /* 140 */
  short int axial_compression;      /* 142 */
  float x_resolution;               /* 144 cm */
  float v_resolution;               /* 148 rad */
  float z_resolution;               /* 152 cm */
  float w_resolution;               /* 156 */
  short int fill_reserved[6];       /* 160 */
  int gate_duration;                /* 172 */
  int r_wave_offset;                /* 176 */
  int num_accepted_beats;           /* 180 */
  float scale_factor;               /* 184 */
  short int scan_min;               /* 188 */
  short int scan_max;               /* 190 */
  int prompts;                      /* 192 */
  int delayed;                      /* 196 */
  int multiples;                    /* 200 */
  int net_trues;                    /* 204 */
  float tot_avg_cor;                /* 208 */
  float tot_avg_uncor;              /* 212 */
  int total_coin_rate;              /* 216 */
  int frame_start_time;             /* 220 */
  int frame_duration;               /* 224 */
  float deadtime_correction_factor; /* 228 */
  short int fill_cti[90];           /* 232 */
  short int fill_user[50];          /* 412 */
  float uncor_singles[128];         /* 512 the second block */
} Ecat7Scanheader;

/* 2D scan subheader (one block). */
typedef struct {
  short int data_type;              /*   0 */
  short int num_dimensions;         /*   2 */
  short int num_r_elements;         /*   4 */
  short int num_angles;             /*   6 */
  short int corrections_applied;    /*   8 */
  short int num_z_elements;         /*  10 */
  short int ring_difference;        /*  12 */
  float x_resolution;               /*  14 */
  float y_resolution;               /*  18 */
  float z_resolution;               /*  22 */
  float w_resolution;               /*  26 */
  short int fill_reserved[6];       /*  30 */
  int gate_duration;                /*  42 */
  int r_wave_offset;                /*  46 */
  int num_accepted_beats;           /*  50 */
  float scale_factor;               /*  54 */
  short int scan_min;               /*  58 */
  short int scan_max;               /*  60 */
  int prompts;                      /*  62 */
  int delayed;                      /*  66 */
  int multiples;                    /*  70 */
  int net_trues;                    /*  74 */
  float cor_singles[16];            /*  78 */
  float uncor_singles[16];          /* 142 */
  float tot_avg_cor;                /* 206 */
  float tot_avg_uncor;              /* 210 */
  int total_coin_rate;              /* 214 */
  int frame_start_time;             /* 218 */
  int frame_duration;               /* 222 */
  float deadtime_correction_factor; /* 226 */
  short int physical_planes[8];     /* 230 */
  short int fill_cti[83];           /* 246 */
  short int fill_user[50];          /* 412 */
} Ecat7_2DScanheader;

/* Attenuation correction subheader (one block). */
typedef struct {
  short int data_type;                  /*   0 */
  short int num_dimensions;             /*   2 */
  short int attenuation_type;           /*   4 */
  short int num_r_elements;             /*   6 */
  short int num_angles;                 /*   8 */
  short int num_z_elements;             /*  10 */
  short int ring_difference;            /*  12 */
  float x_resolution;                   /*  14 */
  float y_resolution;                   /*  18 */
  float z_resolution;                   /*  22 */
  float w_resolution;                   /*  26 */
  float scale_factor;                   /*  30 */
  float x_offset;                       /*  34 */
  float y_offset;                       /*  38 */
  float x_radius;                       /*  42 */
  float y_radius;                       /*  46 */
  float tilt_angle;                     /*  50 */
  float attenuation_coeff;              /*  54 */
  float attenuation_min;                /*  58 */
  float attenuation_max;                /*  62 */
  float skull_thickness;                /*  66 */
  short int num_additional_atten_coeff; /* 70 */
  float additional_atten_coeff[8];      /* 72 */
  float edge_finding_threshold;         /* 104 */
  short int storage_order;              /* 108 */
  short int span;                       /* 110 */
  short int z_elements[64];             /* 112 */
  short int fill_cti[86];               /* 240 */
  short int fill_user[50];              /* 412 */
} Ecat7Attenheader;

/* Polar map subheader (one block; bytes 458 to 511 are not read). */
typedef struct {
  short int data_type;            /*   0 */
  short int polar_map_type;       /*   2 */
  short int num_rings;            /*   4 */
  short int sectors_per_ring[32]; /*   6 */
  float ring_position[32];        /*  70 */
  short int ring_angle[32];       /* 198 */
  short int start_angle;          /* 262 */
  short int long_axis_left[3];    /* 264 */
  short int long_axis_right[3];   /* 270 */
  short int position_data;        /* 276 */
  short int image_min;            /* 278 */
  short int image_max;            /* 280 */
  float scale_factor;             /* 282 */
  float pixel_size;               /* 286 */
  int frame_duration;             /* 290 */
  int frame_start_time;           /* 294 */
  short int processing_code;      /* 298 */
  short int quant_units;          /* 300 */
  char annotation[40];            /* 302 */
  int gate_duration;              /* 342 */
  int r_wave_offset;              /* 346 */
  int num_accepted_beats;         /* 350 */
  char polar_map_protocol[20];    /* 354 */
  char database_name[30];         /* 374 */
  short int fill_cti[27];         /* 404 */
} Ecat7Polmapheader;

/* 3D normalization subheader (one block; no num_dimensions). */
typedef struct {
  short int data_type;                /*   0 */
  short int num_r_elements;           /*   2 */
  short int num_transaxial_crystals;  /* 4 */
  short int num_crystal_rings;        /*   6 */
  short int crystals_per_ring;        /*   8 */
  short int num_geo_corr_planes;      /*  10 */
  short int uld;                      /*  12 */
  short int lld;                      /*  14 */
  short int scatter_energy;           /*  16 */
  float norm_quality_factor;          /*  18 */
  short int norm_quality_factor_code; /* 22 */
  float ring_dtcor1[32];              /*  24 */
  float ring_dtcor2[32];              /* 152 */
  float crystal_dtcor[8];             /* 280 */
  short int span;                     /* 312 */
  short int max_ring_diff;            /* 314 */
  short int fill_cti[48];             /* 316 */
  short int fill_user[50];            /* 412 */
} Ecat7Normheader;

/* 2D normalization subheader (one block). */
typedef struct {
  short int data_type;                /*   0 */
  short int num_dimensions;           /*   2 */
  short int num_r_elements;           /*   4 */
  short int num_angles;               /*   6 */
  short int num_z_elements;           /*   8 */
  short int ring_difference;          /*  10 */
  float scale_factor;                 /*  12 */
  float norm_min;                     /*  16 */
  float norm_max;                     /*  20 */
  float fov_source_width;             /*  24 */
  float norm_quality_factor;          /*  28 */
  short int norm_quality_factor_code; /* 32 */
  short int storage_order;            /*  34 */
  short int span;                     /*  36 */
  short int z_elements[64];           /*  38 */
  short int fill_cti[123];            /* 166 */
  short int fill_user[50];            /* 412 */
} Ecat7_2DNormheader;

/* A matrix number decoded (ecat7_mat_numdoc). */
typedef struct {
  int frame, plane, gate, data, bed;
} Ecat7Matval;

/* One directory entry. */
typedef struct {
  int matnum;   /* matrix number (ecat7_mat_numcod); never 0 in a list */
  int startblk; /* first subheader block */
  int endblk;   /* last block of the matrix, inclusive */
  int status;   /* 1 matrix with data, 0 exists without data, -1 deleted */
} Ecat7Matentry;

/* The matrix list of a file, in directory order. Owns entries (malloc) from
   ecat7ReadMatlist until ecat7EmptyMatlist; initialise with ecat7InitMatlist first. */
typedef struct {
  int matrix_nr;    /* entries in use */
  int matrix_space; /* entries allocated */
  Ecat7Matentry *entries;
} Ecat7Matlist;

#ifdef __cplusplus
}
#endif
#endif
