/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKIMGIO_ECAT63_H
#define LIBNUKIMGIO_ECAT63_H
/* ECAT 6.3 records shared by the ecat63 modules (reading, writing, matrix list, listing).

   An ECAT 6.3 file is made of 512-byte blocks numbered from 1: block 1 is the main header,
   block 2 the first block of the matrix directory, and every matrix is one subheader block
   followed by its data blocks. Integers are little-endian on disk; reals are VAX F-floating
   or IEEE single, chosen by the data_type of the header that holds them.

   Records are plain structures owned by the caller. Fields appear in the order of their
   header block (the in-memory layout differs only by padding). Text fields hold exactly the
   bytes of the file and need not end with a NUL: print or copy them bounded by their width. */
#include "libnukimgio/libnukimgio_export.h"
#ifdef __cplusplus
extern "C" {
#endif

/* Size of a block, and the directory block every file starts with. */
#define ECAT63_BLOCK_SIZE 512
#define ECAT63_FIRST_DIR_BLOCK 2
/* Entry slots in one directory block. */
#define ECAT63_DIR_ENTRIES 31

/* Data type codes (data_type of the main header and the subheaders). */
#define ECAT63_BYTE_TYPE 1
#define ECAT63_VAX_I2 2
#define ECAT63_VAX_I4 3
#define ECAT63_VAX_R4 4
#define ECAT63_IEEE_R4 5
#define ECAT63_SUN_I2 6
#define ECAT63_SUN_I4 7

/* Matrix (file) type codes: file_type of the main header, which also tells the kind of
   subheader every matrix of the file carries. */
#define ECAT63_RAW_DATA 1   /* sinogram: Ecat63Scanheader */
#define ECAT63_IMAGE_DATA 2 /* image: Ecat63Imageheader */
#define ECAT63_ATTN_DATA 3  /* attenuation: Ecat63Attnheader */
#define ECAT63_NORM_DATA 4  /* normalization: Ecat63Normheader */

/* Verbosity of all ecat63 functions: 0 prints nothing; nonzero prints trace lines and the
   header readers' validation messages; above 4 the matrix readers also list the subheader.
   Process-wide and unsynchronised. */
LIBNUKIMGIO_API extern int ECAT63_TEST;
/* Last failure text of the matrix readers and writers, one line ending in "\n". A success
   leaves it as it was. */
LIBNUKIMGIO_API extern char ecat63errmsg[128];

/* Block 1. Bytes given as file offsets. */
typedef struct {
  char ecat_format[14];           /*   0 "ECAT63" after reading */
  char fill1[14];                 /*  14 */
  char original_file_name[20];    /*  28 */
  short int sw_version;           /*  48 */
  short int data_type;            /*  50 1 to 7; chooses the real form of this header */
  short int system_type;          /*  52 */
  short int file_type;            /*  54 ECAT63_RAW_DATA .. ECAT63_NORM_DATA */
  char node_id[10];               /*  56 */
  short int scan_start_day;       /*  66 */
  short int scan_start_month;     /*  68 */
  short int scan_start_year;      /*  70 */
  short int scan_start_hour;      /*  72 */
  short int scan_start_minute;    /*  74 */
  short int scan_start_second;    /*  76 */
  char isotope_code[8];           /*  78 */
  float isotope_halflife;         /*  86 */
  char radiopharmaceutical[32];   /*  90 */
  float gantry_tilt;              /* 122 */
  float gantry_rotation;          /* 126 */
  float bed_elevation;            /* 130 */
  short int rot_source_speed;     /* 134 */
  short int wobble_speed;         /* 136 */
  short int transm_source_type;   /* 138 */
  float axial_fov;                /* 140 */
  float transaxial_fov;           /* 144 */
  short int transaxial_samp_mode; /* 148 */
  short int coin_samp_mode;       /* 150 */
  short int axial_samp_mode;      /* 152 */
  float calibration_factor;       /* 154 valid 0 to 1.0E12 */
  short int calibration_units;    /* 158 */
  short int compression_code;     /* 160 */
  char study_name[12];            /* 162 */
  char patient_id[16];            /* 174 */
  char patient_name[32];          /* 190 */
  char patient_sex;               /* 222 */
  char patient_age[10];           /* 223 */
  char patient_height[10];        /* 233 */
  char patient_weight[10];        /* 243 */
  char patient_dexterity;         /* 253 */
  char physician_name[32];        /* 254 */
  char operator_name[32];         /* 286 */
  char study_description[32];     /* 318 */
  short int acquisition_type;     /* 350 */
  short int bed_type;             /* 352 */
  short int septa_type;           /* 354 */
  char facility_name[20];         /* 356 */
  short int num_planes;           /* 376 */
  short int num_frames;           /* 378 */
  short int num_gates;            /* 380 */
  short int num_bed_pos;          /* 382 */
  float init_bed_position;        /* 384 */
  float bed_offset[15];           /* 388 */
  float plane_separation;         /* 448 */
  short int lwr_sctr_thres;       /* 452 */
  short int lwr_true_thres;       /* 454 */
  short int upr_true_thres;       /* 456 */
  float collimator;               /* 458 */
  char user_process_code[10];     /* 462 */
  short int fill2[20];            /* 472 */
} Ecat63Mainheader;

/* Image subheader. Bytes not listed are ignored on reading and written as zero. */
typedef struct {
  char fill1[126];              /*   0 */
  short int data_type;          /* 126 pixel form, 1 to 7 */
  short int num_dimensions;     /* 128 */
  short int dimension_1;        /* 132 pixels per row */
  short int dimension_2;        /* 134 rows */
  float x_origin;               /* 160 */
  float y_origin;               /* 164 */
  float recon_scale;            /* 168 */
  float quant_scale;            /* 172 stored value to quantity */
  short int image_min;          /* 176 */
  short int image_max;          /* 178 */
  float pixel_size;             /* 184 */
  float slice_width;            /* 188 */
  int frame_duration;           /* 192 msec, valid 0 to 1.0E12 */
  int frame_start_time;         /* 196 msec */
  short int slice_location;     /* 200 */
  short int recon_start_hour;   /* 202 */
  short int recon_start_minute; /* 204 */
  short int recon_start_second; /* 206 */
  int recon_duration;           /* 208 */
  short int filter_code;        /* 236 */
  int scan_matrix_num;          /* 238 */
  int norm_matrix_num;          /* 242 */
  int atten_cor_matrix_num;     /* 246 */
  float image_rotation;         /* 296 */
  float plane_eff_corr_fctr;    /* 300 */
  float decay_corr_fctr;        /* 304 */
  float loss_corr_fctr;         /* 308 */
  float intrinsic_tilt;         /* 312 */
  short int processing_code;    /* 376 */
  short int quant_units;        /* 380 */
  short int recon_start_day;    /* 382 */
  short int recon_start_month;  /* 384 */
  short int recon_start_year;   /* 386 */
  float ecat_calibration_fctr;  /* 388 valid 0 to 1.0E10 */
  float well_counter_cal_fctr;  /* 392 */
  float filter_params[6];       /* 396 */
  char annotation[40];          /* 420 */
  short int fill2[26];          /* 460 */
} Ecat63Imageheader;

/* Scan (sinogram) subheader. */
typedef struct {
  char fill1[126];              /*   0 */
  short int data_type;          /* 126 1 to 7 */
  short int dimension_1;        /* 132 elements per row */
  short int dimension_2;        /* 134 rows */
  short int smoothing;          /* 136 */
  short int processing_code;    /* 138 */
  float sample_distance;        /* 146 cm */
  float isotope_halflife;       /* 166 sec */
  short int frame_duration_sec; /* 170 */
  int gate_duration;            /* 172 */
  int r_wave_offset;            /* 176 */
  float scale_factor;           /* 182 valid above 0 up to 1.0E8 */
  short int scan_min;           /* 192 */
  short int scan_max;           /* 194 */
  int prompts;                  /* 196 */
  int delayed;                  /* 200 */
  int multiples;                /* 204 */
  int net_trues;                /* 208 */
  float cor_singles[16];        /* 316 */
  float uncor_singles[16];      /* 380 */
  float tot_avg_cor;            /* 444 */
  float tot_avg_uncor;          /* 448 */
  int total_coin_rate;          /* 452 */
  int frame_start_time;         /* 456 msec */
  int frame_duration;           /* 460 msec, valid 0 to 1.0E12 */
  float loss_correction_fctr;   /* 464 */
  short int fill2[22];          /* 468 */
} Ecat63Scanheader;

/* Attenuation subheader. */
typedef struct {
  short int data_type;        /* 126 1 to 7 */
  short int attenuation_type; /* 128 */
  short int dimension_1;      /* 132 */
  short int dimension_2;      /* 134 */
  float scale_factor;         /* 182 valid above 0 up to 1.0E8 */
  float x_origin;             /* 186 */
  float y_origin;             /* 190 */
  float x_radius;             /* 194 */
  float y_radius;             /* 198 */
  float tilt_angle;           /* 202 */
  float attenuation_coeff;    /* 206 */
  float sample_distance;      /* 210 */
} Ecat63Attnheader;

/* Normalization subheader. */
typedef struct {
  short int data_type;    /* 126 not validated */
  short int dimension_1;  /* 132 */
  short int dimension_2;  /* 134 */
  float scale_factor;     /* 182 valid above 0 up to 1.0E8 */
  short int norm_hour;    /* 186 */
  short int norm_minute;  /* 188 */
  short int norm_second;  /* 190 */
  short int norm_day;     /* 192 */
  short int norm_month;   /* 194 */
  short int norm_year;    /* 196 */
  float fov_source_width; /* 198 */
} Ecat63Normheader;

/* A matrix number decoded (mat_numdoc). */
typedef struct {
  int frame, plane, gate, data, bed;
} Ecat63Matval;

/* One directory entry. matnum 0 is never listed; -1 marks a matrix that was replaced by a
   larger copy elsewhere in the file. */
typedef struct {
  int matnum;   /* matrix number (mat_numcod) */
  int startblk; /* subheader block */
  int endblk;   /* last data block; data are startblk + 1 to endblk */
  int status;   /* 1 for every entry the library writes */
} Ecat63Matentry;

/* The matrix list of a file, in directory order. Owns entries (malloc) from
   ecat63ReadMatlist until ecat63EmptyMatlist; initialise with ecat63InitMatlist first. */
typedef struct {
  int matrix_nr;    /* entries in use */
  int matrix_space; /* entries allocated */
  Ecat63Matentry *entries;
} Ecat63Matlist;

#ifdef __cplusplus
}
#endif
#endif
