# SPDX-License-Identifier: LGPL-2.1-or-later
"""ctypes twins of the libraries' public records and constants, written by python/gen_records.py
from the C headers; tests/test_abi.py checks them against the compiler's layout."""
import ctypes


IMG_STATUS_UNINITIALIZED = 0
IMG_STATUS_INITIALIZED = 1
IMG_STATUS_ALLOCATED = 2
IMG_STATUS_ERROR = 3
IMG_TYPE_IMAGE = 1
IMG_TYPE_RAW = 2
IMG_MAX_DIMENSION = 65535


class IMG(ctypes.Structure):
    _fields_ = [
        ("status", ctypes.c_byte),
        ("statusMessage", ctypes.c_char_p),
        ("unit", ctypes.c_byte),
        ("idCode", ctypes.c_char * 11),
        ("freeText", ctypes.c_char * 32),
        ("radiopharmaceutical", ctypes.c_char * 32),
        ("isotopeHalflife", ctypes.c_float),
        ("decayCorrected", ctypes.c_char),
        ("scanStart", ctypes.c_long),
        ("patientOrientation", ctypes.c_int),
        ("type", ctypes.c_byte),
        ("zoom", ctypes.c_float),
        ("axialFov", ctypes.c_float),
        ("transaxialFov", ctypes.c_float),
        ("sampleDistance", ctypes.c_float),
        ("sizeX", ctypes.c_float),
        ("sizeY", ctypes.c_float),
        ("sizeZ", ctypes.c_float),
        ("savedDataType", ctypes.c_int),
        ("fileFormat", ctypes.c_int),
        ("scanner", ctypes.c_int),
        ("dimT", ctypes.c_ushort),
        ("dimX", ctypes.c_ushort),
        ("dimY", ctypes.c_ushort),
        ("dimZ", ctypes.c_ushort),
        ("allocVoxels", ctypes.POINTER(ctypes.c_float)),
        ("allocColumns", ctypes.c_void_p),
        ("allocRows", ctypes.c_void_p),
        ("allocPlanes", ctypes.c_void_p),
        ("allocFrameInfo", ctypes.POINTER(ctypes.c_float)),
        ("m", ctypes.c_void_p),
        ("plane", ctypes.c_void_p),
        ("row", ctypes.c_void_p),
        ("column", ctypes.c_void_p),
        ("pixel", ctypes.POINTER(ctypes.c_float)),
        ("planeNumber", ctypes.POINTER(ctypes.c_int)),
        ("frameStart", ctypes.POINTER(ctypes.c_float)),
        ("frameEnd", ctypes.POINTER(ctypes.c_float)),
        ("frameMid", ctypes.POINTER(ctypes.c_float)),
        ("isWeighted", ctypes.c_char),
        ("frameWeight", ctypes.POINTER(ctypes.c_float)),
        ("frameSd", ctypes.POINTER(ctypes.c_float)),
        ("decayCorrFactor", ctypes.POINTER(ctypes.c_float)),
    ]


class IMG_RANGE(ctypes.Structure):
    _fields_ = [
        ("x1", ctypes.c_int),
        ("x2", ctypes.c_int),
        ("y1", ctypes.c_int),
        ("y2", ctypes.c_int),
        ("z1", ctypes.c_int),
        ("z2", ctypes.c_int),
        ("f1", ctypes.c_int),
        ("f2", ctypes.c_int),
    ]


IMG_FORMAT_UNKNOWN = 0
IMG_FORMAT_ECAT63 = 1
IMG_FORMAT_ECAT7 = 2
IMGFILE_OK = 0
IMGFILE_FAULT = 1
IMGFILE_CANNOT_OPEN = 2
IMGFILE_UNSUPPORTED = 3
IMGFILE_MATRIX_LIST = 4
IMGFILE_NO_MATRICES = 5
IMGFILE_MISSING_MATRIX = 6
IMGFILE_GATES_BEDS = 7
IMGFILE_SUBHEADER = 8
IMGFILE_DIMENSION = 9
IMGFILE_DIMENSIONS_DIFFER = 10
IMGFILE_DATA_TYPE = 11
IMGFILE_MATRIX_DATA = 12
IMGFILE_NO_MEMORY = 13
IMGFILE_FRAME = 14
IMGFILE_WRITE = 15
IMGFILE_NOT_STORABLE = 16


ECAT7_BLOCK_SIZE = 512
ECAT7_FIRST_DIR_BLOCK = 2
ECAT7_DIR_ENTRIES = 31
ECAT7_BYTE_TYPE = 1
ECAT7_VAX_I2 = 2
ECAT7_VAX_I4 = 3
ECAT7_VAX_R4 = 4
ECAT7_IEEE_R4 = 5
ECAT7_SUN_I2 = 6
ECAT7_SUN_I4 = 7
ECAT7_UNKNOWN = 0
ECAT7_2DSCAN = 1
ECAT7_IMAGE16 = 2
ECAT7_ATTEN = 3
ECAT7_2DNORM = 4
ECAT7_POLARMAP = 5
ECAT7_VOLUME8 = 6
ECAT7_VOLUME16 = 7
ECAT7_PROJ = 8
ECAT7_PROJ16 = 9
ECAT7_IMAGE8 = 10
ECAT7_3DSCAN = 11
ECAT7_3DSCAN8 = 12
ECAT7_3DNORM = 13
ECAT7_3DSCANFIT = 14


class Ecat7Mainheader(ctypes.Structure):
    _fields_ = [
        ("magic_number", ctypes.c_char * 14),
        ("original_file_name", ctypes.c_char * 32),
        ("sw_version", ctypes.c_short),
        ("system_type", ctypes.c_short),
        ("file_type", ctypes.c_short),
        ("serial_number", ctypes.c_char * 10),
        ("scan_start_time", ctypes.c_int),
        ("isotope_name", ctypes.c_char * 8),
        ("isotope_halflife", ctypes.c_float),
        ("radiopharmaceutical", ctypes.c_char * 32),
        ("gantry_tilt", ctypes.c_float),
        ("gantry_rotation", ctypes.c_float),
        ("bed_elevation", ctypes.c_float),
        ("intrinsic_tilt", ctypes.c_float),
        ("wobble_speed", ctypes.c_short),
        ("transm_source_type", ctypes.c_short),
        ("distance_scanned", ctypes.c_float),
        ("transaxial_fov", ctypes.c_float),
        ("angular_compression", ctypes.c_short),
        ("coin_samp_mode", ctypes.c_short),
        ("axial_samp_mode", ctypes.c_short),
        ("ecat_calibration_factor", ctypes.c_float),
        ("calibration_units", ctypes.c_short),
        ("calibration_units_label", ctypes.c_short),
        ("compression_code", ctypes.c_short),
        ("study_type", ctypes.c_char * 12),
        ("patient_id", ctypes.c_char * 16),
        ("patient_name", ctypes.c_char * 32),
        ("patient_sex", ctypes.c_char),
        ("patient_dexterity", ctypes.c_char),
        ("patient_age", ctypes.c_float),
        ("patient_height", ctypes.c_float),
        ("patient_weight", ctypes.c_float),
        ("patient_birth_date", ctypes.c_int),
        ("physician_name", ctypes.c_char * 32),
        ("operator_name", ctypes.c_char * 32),
        ("study_description", ctypes.c_char * 32),
        ("acquisition_type", ctypes.c_short),
        ("patient_orientation", ctypes.c_short),
        ("facility_name", ctypes.c_char * 20),
        ("num_planes", ctypes.c_short),
        ("num_frames", ctypes.c_short),
        ("num_gates", ctypes.c_short),
        ("num_bed_pos", ctypes.c_short),
        ("init_bed_position", ctypes.c_float),
        ("bed_position", ctypes.c_float * 15),
        ("plane_separation", ctypes.c_float),
        ("lwr_sctr_thres", ctypes.c_short),
        ("lwr_true_thres", ctypes.c_short),
        ("upr_true_thres", ctypes.c_short),
        ("user_process_code", ctypes.c_char * 10),
        ("acquisition_mode", ctypes.c_short),
        ("bin_size", ctypes.c_float),
        ("branching_fraction", ctypes.c_float),
        ("dose_start_time", ctypes.c_int),
        ("dosage", ctypes.c_float),
        ("well_counter_corr_factor", ctypes.c_float),
        ("data_units", ctypes.c_char * 32),
        ("septa_state", ctypes.c_short),
        ("fill_cti", ctypes.c_short * 6),
    ]


class Ecat7Imageheader(ctypes.Structure):
    _fields_ = [
        ("data_type", ctypes.c_short),
        ("num_dimensions", ctypes.c_short),
        ("x_dimension", ctypes.c_short),
        ("y_dimension", ctypes.c_short),
        ("z_dimension", ctypes.c_short),
        ("x_offset", ctypes.c_float),
        ("y_offset", ctypes.c_float),
        ("z_offset", ctypes.c_float),
        ("recon_zoom", ctypes.c_float),
        ("scale_factor", ctypes.c_float),
        ("image_min", ctypes.c_short),
        ("image_max", ctypes.c_short),
        ("x_pixel_size", ctypes.c_float),
        ("y_pixel_size", ctypes.c_float),
        ("z_pixel_size", ctypes.c_float),
        ("frame_duration", ctypes.c_int),
        ("frame_start_time", ctypes.c_int),
        ("filter_code", ctypes.c_short),
        ("x_resolution", ctypes.c_float),
        ("y_resolution", ctypes.c_float),
        ("z_resolution", ctypes.c_float),
        ("num_r_elements", ctypes.c_float),
        ("num_angles", ctypes.c_float),
        ("z_rotation_angle", ctypes.c_float),
        ("decay_corr_fctr", ctypes.c_float),
        ("processing_code", ctypes.c_int),
        ("gate_duration", ctypes.c_int),
        ("r_wave_offset", ctypes.c_int),
        ("num_accepted_beats", ctypes.c_int),
        ("filter_cutoff_frequency", ctypes.c_float),
        ("filter_resolution", ctypes.c_float),
        ("filter_ramp_slope", ctypes.c_float),
        ("filter_order", ctypes.c_short),
        ("filter_scatter_fraction", ctypes.c_float),
        ("filter_scatter_slope", ctypes.c_float),
        ("annotation", ctypes.c_char * 40),
        ("mt_1_1", ctypes.c_float),
        ("mt_1_2", ctypes.c_float),
        ("mt_1_3", ctypes.c_float),
        ("mt_2_1", ctypes.c_float),
        ("mt_2_2", ctypes.c_float),
        ("mt_2_3", ctypes.c_float),
        ("mt_3_1", ctypes.c_float),
        ("mt_3_2", ctypes.c_float),
        ("mt_3_3", ctypes.c_float),
        ("rfilter_cutoff", ctypes.c_float),
        ("rfilter_resolution", ctypes.c_float),
        ("rfilter_code", ctypes.c_short),
        ("rfilter_order", ctypes.c_short),
        ("zfilter_cutoff", ctypes.c_float),
        ("zfilter_resolution", ctypes.c_float),
        ("zfilter_code", ctypes.c_short),
        ("zfilter_order", ctypes.c_short),
        ("mt_1_4", ctypes.c_float),
        ("mt_2_4", ctypes.c_float),
        ("mt_3_4", ctypes.c_float),
        ("scatter_type", ctypes.c_short),
        ("recon_type", ctypes.c_short),
        ("recon_views", ctypes.c_short),
        ("fill_cti", ctypes.c_short * 87),
        ("fill_user", ctypes.c_short * 48),
    ]


class Ecat7Scanheader(ctypes.Structure):
    _fields_ = [
        ("data_type", ctypes.c_short),
        ("num_dimensions", ctypes.c_short),
        ("num_r_elements", ctypes.c_short),
        ("num_angles", ctypes.c_short),
        ("corrections_applied", ctypes.c_short),
        ("num_z_elements", ctypes.c_short * 64),
        ("ring_difference", ctypes.c_short),
        ("storage_order", ctypes.c_short),
        ("axial_compression", ctypes.c_short),
        ("x_resolution", ctypes.c_float),
        ("v_resolution", ctypes.c_float),
        ("z_resolution", ctypes.c_float),
        ("w_resolution", ctypes.c_float),
        ("fill_reserved", ctypes.c_short * 6),
        ("gate_duration", ctypes.c_int),
        ("r_wave_offset", ctypes.c_int),
        ("num_accepted_beats", ctypes.c_int),
        ("scale_factor", ctypes.c_float),
        ("scan_min", ctypes.c_short),
        ("scan_max", ctypes.c_short),
        ("prompts", ctypes.c_int),
        ("delayed", ctypes.c_int),
        ("multiples", ctypes.c_int),
        ("net_trues", ctypes.c_int),
        ("tot_avg_cor", ctypes.c_float),
        ("tot_avg_uncor", ctypes.c_float),
        ("total_coin_rate", ctypes.c_int),
        ("frame_start_time", ctypes.c_int),
        ("frame_duration", ctypes.c_int),
        ("deadtime_correction_factor", ctypes.c_float),
        ("fill_cti", ctypes.c_short * 90),
        ("fill_user", ctypes.c_short * 50),
        ("uncor_singles", ctypes.c_float * 128),
    ]


class Ecat7_2DScanheader(ctypes.Structure):
    _fields_ = [
        ("data_type", ctypes.c_short),
        ("num_dimensions", ctypes.c_short),
        ("num_r_elements", ctypes.c_short),
        ("num_angles", ctypes.c_short),
        ("corrections_applied", ctypes.c_short),
        ("num_z_elements", ctypes.c_short),
        ("ring_difference", ctypes.c_short),
        ("x_resolution", ctypes.c_float),
        ("y_resolution", ctypes.c_float),
        ("z_resolution", ctypes.c_float),
        ("w_resolution", ctypes.c_float),
        ("fill_reserved", ctypes.c_short * 6),
        ("gate_duration", ctypes.c_int),
        ("r_wave_offset", ctypes.c_int),
        ("num_accepted_beats", ctypes.c_int),
        ("scale_factor", ctypes.c_float),
        ("scan_min", ctypes.c_short),
        ("scan_max", ctypes.c_short),
        ("prompts", ctypes.c_int),
        ("delayed", ctypes.c_int),
        ("multiples", ctypes.c_int),
        ("net_trues", ctypes.c_int),
        ("cor_singles", ctypes.c_float * 16),
        ("uncor_singles", ctypes.c_float * 16),
        ("tot_avg_cor", ctypes.c_float),
        ("tot_avg_uncor", ctypes.c_float),
        ("total_coin_rate", ctypes.c_int),
        ("frame_start_time", ctypes.c_int),
        ("frame_duration", ctypes.c_int),
        ("deadtime_correction_factor", ctypes.c_float),
        ("physical_planes", ctypes.c_short * 8),
        ("fill_cti", ctypes.c_short * 83),
        ("fill_user", ctypes.c_short * 50),
    ]


class Ecat7Attenheader(ctypes.Structure):
    _fields_ = [
        ("data_type", ctypes.c_short),
        ("num_dimensions", ctypes.c_short),
        ("attenuation_type", ctypes.c_short),
        ("num_r_elements", ctypes.c_short),
        ("num_angles", ctypes.c_short),
        ("num_z_elements", ctypes.c_short),
        ("ring_difference", ctypes.c_short),
        ("x_resolution", ctypes.c_float),
        ("y_resolution", ctypes.c_float),
        ("z_resolution", ctypes.c_float),
        ("w_resolution", ctypes.c_float),
        ("scale_factor", ctypes.c_float),
        ("x_offset", ctypes.c_float),
        ("y_offset", ctypes.c_float),
        ("x_radius", ctypes.c_float),
        ("y_radius", ctypes.c_float),
        ("tilt_angle", ctypes.c_float),
        ("attenuation_coeff", ctypes.c_float),
        ("attenuation_min", ctypes.c_float),
        ("attenuation_max", ctypes.c_float),
        ("skull_thickness", ctypes.c_float),
        ("num_additional_atten_coeff", ctypes.c_short),
        ("additional_atten_coeff", ctypes.c_float * 8),
        ("edge_finding_threshold", ctypes.c_float),
        ("storage_order", ctypes.c_short),
        ("span", ctypes.c_short),
        ("z_elements", ctypes.c_short * 64),
        ("fill_cti", ctypes.c_short * 86),
        ("fill_user", ctypes.c_short * 50),
    ]


class Ecat7Polmapheader(ctypes.Structure):
    _fields_ = [
        ("data_type", ctypes.c_short),
        ("polar_map_type", ctypes.c_short),
        ("num_rings", ctypes.c_short),
        ("sectors_per_ring", ctypes.c_short * 32),
        ("ring_position", ctypes.c_float * 32),
        ("ring_angle", ctypes.c_short * 32),
        ("start_angle", ctypes.c_short),
        ("long_axis_left", ctypes.c_short * 3),
        ("long_axis_right", ctypes.c_short * 3),
        ("position_data", ctypes.c_short),
        ("image_min", ctypes.c_short),
        ("image_max", ctypes.c_short),
        ("scale_factor", ctypes.c_float),
        ("pixel_size", ctypes.c_float),
        ("frame_duration", ctypes.c_int),
        ("frame_start_time", ctypes.c_int),
        ("processing_code", ctypes.c_short),
        ("quant_units", ctypes.c_short),
        ("annotation", ctypes.c_char * 40),
        ("gate_duration", ctypes.c_int),
        ("r_wave_offset", ctypes.c_int),
        ("num_accepted_beats", ctypes.c_int),
        ("polar_map_protocol", ctypes.c_char * 20),
        ("database_name", ctypes.c_char * 30),
        ("fill_cti", ctypes.c_short * 27),
    ]


class Ecat7Normheader(ctypes.Structure):
    _fields_ = [
        ("data_type", ctypes.c_short),
        ("num_r_elements", ctypes.c_short),
        ("num_transaxial_crystals", ctypes.c_short),
        ("num_crystal_rings", ctypes.c_short),
        ("crystals_per_ring", ctypes.c_short),
        ("num_geo_corr_planes", ctypes.c_short),
        ("uld", ctypes.c_short),
        ("lld", ctypes.c_short),
        ("scatter_energy", ctypes.c_short),
        ("norm_quality_factor", ctypes.c_float),
        ("norm_quality_factor_code", ctypes.c_short),
        ("ring_dtcor1", ctypes.c_float * 32),
        ("ring_dtcor2", ctypes.c_float * 32),
        ("crystal_dtcor", ctypes.c_float * 8),
        ("span", ctypes.c_short),
        ("max_ring_diff", ctypes.c_short),
        ("fill_cti", ctypes.c_short * 48),
        ("fill_user", ctypes.c_short * 50),
    ]


class Ecat7_2DNormheader(ctypes.Structure):
    _fields_ = [
        ("data_type", ctypes.c_short),
        ("num_dimensions", ctypes.c_short),
        ("num_r_elements", ctypes.c_short),
        ("num_angles", ctypes.c_short),
        ("num_z_elements", ctypes.c_short),
        ("ring_difference", ctypes.c_short),
        ("scale_factor", ctypes.c_float),
        ("norm_min", ctypes.c_float),
        ("norm_max", ctypes.c_float),
        ("fov_source_width", ctypes.c_float),
        ("norm_quality_factor", ctypes.c_float),
        ("norm_quality_factor_code", ctypes.c_short),
        ("storage_order", ctypes.c_short),
        ("span", ctypes.c_short),
        ("z_elements", ctypes.c_short * 64),
        ("fill_cti", ctypes.c_short * 123),
        ("fill_user", ctypes.c_short * 50),
    ]


class Ecat7Matval(ctypes.Structure):
    _fields_ = [
        ("frame", ctypes.c_int),
        ("plane", ctypes.c_int),
        ("gate", ctypes.c_int),
        ("data", ctypes.c_int),
        ("bed", ctypes.c_int),
    ]


class Ecat7Matentry(ctypes.Structure):
    _fields_ = [
        ("matnum", ctypes.c_int),
        ("startblk", ctypes.c_int),
        ("endblk", ctypes.c_int),
        ("status", ctypes.c_int),
    ]


class Ecat7Matlist(ctypes.Structure):
    _fields_ = [
        ("matrix_nr", ctypes.c_int),
        ("matrix_space", ctypes.c_int),
        ("entries", ctypes.POINTER(Ecat7Matentry)),
    ]


ECAT63_BLOCK_SIZE = 512
ECAT63_FIRST_DIR_BLOCK = 2
ECAT63_DIR_ENTRIES = 31
ECAT63_BYTE_TYPE = 1
ECAT63_VAX_I2 = 2
ECAT63_VAX_I4 = 3
ECAT63_VAX_R4 = 4
ECAT63_IEEE_R4 = 5
ECAT63_SUN_I2 = 6
ECAT63_SUN_I4 = 7
ECAT63_RAW_DATA = 1
ECAT63_IMAGE_DATA = 2
ECAT63_ATTN_DATA = 3
ECAT63_NORM_DATA = 4


class Ecat63Mainheader(ctypes.Structure):
    _fields_ = [
        ("ecat_format", ctypes.c_char * 14),
        ("fill1", ctypes.c_char * 14),
        ("original_file_name", ctypes.c_char * 20),
        ("sw_version", ctypes.c_short),
        ("data_type", ctypes.c_short),
        ("system_type", ctypes.c_short),
        ("file_type", ctypes.c_short),
        ("node_id", ctypes.c_char * 10),
        ("scan_start_day", ctypes.c_short),
        ("scan_start_month", ctypes.c_short),
        ("scan_start_year", ctypes.c_short),
        ("scan_start_hour", ctypes.c_short),
        ("scan_start_minute", ctypes.c_short),
        ("scan_start_second", ctypes.c_short),
        ("isotope_code", ctypes.c_char * 8),
        ("isotope_halflife", ctypes.c_float),
        ("radiopharmaceutical", ctypes.c_char * 32),
        ("gantry_tilt", ctypes.c_float),
        ("gantry_rotation", ctypes.c_float),
        ("bed_elevation", ctypes.c_float),
        ("rot_source_speed", ctypes.c_short),
        ("wobble_speed", ctypes.c_short),
        ("transm_source_type", ctypes.c_short),
        ("axial_fov", ctypes.c_float),
        ("transaxial_fov", ctypes.c_float),
        ("transaxial_samp_mode", ctypes.c_short),
        ("coin_samp_mode", ctypes.c_short),
        ("axial_samp_mode", ctypes.c_short),
        ("calibration_factor", ctypes.c_float),
        ("calibration_units", ctypes.c_short),
        ("compression_code", ctypes.c_short),
        ("study_name", ctypes.c_char * 12),
        ("patient_id", ctypes.c_char * 16),
        ("patient_name", ctypes.c_char * 32),
        ("patient_sex", ctypes.c_char),
        ("patient_age", ctypes.c_char * 10),
        ("patient_height", ctypes.c_char * 10),
        ("patient_weight", ctypes.c_char * 10),
        ("patient_dexterity", ctypes.c_char),
        ("physician_name", ctypes.c_char * 32),
        ("operator_name", ctypes.c_char * 32),
        ("study_description", ctypes.c_char * 32),
        ("acquisition_type", ctypes.c_short),
        ("bed_type", ctypes.c_short),
        ("septa_type", ctypes.c_short),
        ("facility_name", ctypes.c_char * 20),
        ("num_planes", ctypes.c_short),
        ("num_frames", ctypes.c_short),
        ("num_gates", ctypes.c_short),
        ("num_bed_pos", ctypes.c_short),
        ("init_bed_position", ctypes.c_float),
        ("bed_offset", ctypes.c_float * 15),
        ("plane_separation", ctypes.c_float),
        ("lwr_sctr_thres", ctypes.c_short),
        ("lwr_true_thres", ctypes.c_short),
        ("upr_true_thres", ctypes.c_short),
        ("collimator", ctypes.c_float),
        ("user_process_code", ctypes.c_char * 10),
        ("fill2", ctypes.c_short * 20),
    ]


class Ecat63Imageheader(ctypes.Structure):
    _fields_ = [
        ("fill1", ctypes.c_char * 126),
        ("data_type", ctypes.c_short),
        ("num_dimensions", ctypes.c_short),
        ("dimension_1", ctypes.c_short),
        ("dimension_2", ctypes.c_short),
        ("x_origin", ctypes.c_float),
        ("y_origin", ctypes.c_float),
        ("recon_scale", ctypes.c_float),
        ("quant_scale", ctypes.c_float),
        ("image_min", ctypes.c_short),
        ("image_max", ctypes.c_short),
        ("pixel_size", ctypes.c_float),
        ("slice_width", ctypes.c_float),
        ("frame_duration", ctypes.c_int),
        ("frame_start_time", ctypes.c_int),
        ("slice_location", ctypes.c_short),
        ("recon_start_hour", ctypes.c_short),
        ("recon_start_minute", ctypes.c_short),
        ("recon_start_second", ctypes.c_short),
        ("recon_duration", ctypes.c_int),
        ("filter_code", ctypes.c_short),
        ("scan_matrix_num", ctypes.c_int),
        ("norm_matrix_num", ctypes.c_int),
        ("atten_cor_matrix_num", ctypes.c_int),
        ("image_rotation", ctypes.c_float),
        ("plane_eff_corr_fctr", ctypes.c_float),
        ("decay_corr_fctr", ctypes.c_float),
        ("loss_corr_fctr", ctypes.c_float),
        ("intrinsic_tilt", ctypes.c_float),
        ("processing_code", ctypes.c_short),
        ("quant_units", ctypes.c_short),
        ("recon_start_day", ctypes.c_short),
        ("recon_start_month", ctypes.c_short),
        ("recon_start_year", ctypes.c_short),
        ("ecat_calibration_fctr", ctypes.c_float),
        ("well_counter_cal_fctr", ctypes.c_float),
        ("filter_params", ctypes.c_float * 6),
        ("annotation", ctypes.c_char * 40),
        ("fill2", ctypes.c_short * 26),
    ]


class Ecat63Scanheader(ctypes.Structure):
    _fields_ = [
        ("fill1", ctypes.c_char * 126),
        ("data_type", ctypes.c_short),
        ("dimension_1", ctypes.c_short),
        ("dimension_2", ctypes.c_short),
        ("smoothing", ctypes.c_short),
        ("processing_code", ctypes.c_short),
        ("sample_distance", ctypes.c_float),
        ("isotope_halflife", ctypes.c_float),
        ("frame_duration_sec", ctypes.c_short),
        ("gate_duration", ctypes.c_int),
        ("r_wave_offset", ctypes.c_int),
        ("scale_factor", ctypes.c_float),
        ("scan_min", ctypes.c_short),
        ("scan_max", ctypes.c_short),
        ("prompts", ctypes.c_int),
        ("delayed", ctypes.c_int),
        ("multiples", ctypes.c_int),
        ("net_trues", ctypes.c_int),
        ("cor_singles", ctypes.c_float * 16),
        ("uncor_singles", ctypes.c_float * 16),
        ("tot_avg_cor", ctypes.c_float),
        ("tot_avg_uncor", ctypes.c_float),
        ("total_coin_rate", ctypes.c_int),
        ("frame_start_time", ctypes.c_int),
        ("frame_duration", ctypes.c_int),
        ("loss_correction_fctr", ctypes.c_float),
        ("fill2", ctypes.c_short * 22),
    ]


class Ecat63Attnheader(ctypes.Structure):
    _fields_ = [
        ("data_type", ctypes.c_short),
        ("attenuation_type", ctypes.c_short),
        ("dimension_1", ctypes.c_short),
        ("dimension_2", ctypes.c_short),
        ("scale_factor", ctypes.c_float),
        ("x_origin", ctypes.c_float),
        ("y_origin", ctypes.c_float),
        ("x_radius", ctypes.c_float),
        ("y_radius", ctypes.c_float),
        ("tilt_angle", ctypes.c_float),
        ("attenuation_coeff", ctypes.c_float),
        ("sample_distance", ctypes.c_float),
    ]


class Ecat63Normheader(ctypes.Structure):
    _fields_ = [
        ("data_type", ctypes.c_short),
        ("dimension_1", ctypes.c_short),
        ("dimension_2", ctypes.c_short),
        ("scale_factor", ctypes.c_float),
        ("norm_hour", ctypes.c_short),
        ("norm_minute", ctypes.c_short),
        ("norm_second", ctypes.c_short),
        ("norm_day", ctypes.c_short),
        ("norm_month", ctypes.c_short),
        ("norm_year", ctypes.c_short),
        ("fov_source_width", ctypes.c_float),
    ]


class Ecat63Matval(ctypes.Structure):
    _fields_ = [
        ("frame", ctypes.c_int),
        ("plane", ctypes.c_int),
        ("gate", ctypes.c_int),
        ("data", ctypes.c_int),
        ("bed", ctypes.c_int),
    ]


class Ecat63Matentry(ctypes.Structure):
    _fields_ = [
        ("matnum", ctypes.c_int),
        ("startblk", ctypes.c_int),
        ("endblk", ctypes.c_int),
        ("status", ctypes.c_int),
    ]


class Ecat63Matlist(ctypes.Structure):
    _fields_ = [
        ("matrix_nr", ctypes.c_int),
        ("matrix_space", ctypes.c_int),
        ("entries", ctypes.POINTER(Ecat63Matentry)),
    ]


class Curve(ctypes.Structure):
    _fields_ = [
        ("full_name", ctypes.c_char * 21),
        ("region_name", ctypes.c_char * 7),
        ("side_name", ctypes.c_char * 7),
        ("plane_name", ctypes.c_char * 7),
        ("roi_size", ctypes.c_double),
        ("value", ctypes.POINTER(ctypes.c_double)),
    ]


class DFT(ctypes.Structure):
    _fields_ = [
        ("frame_count", ctypes.c_int),
        ("curve_count", ctypes.c_int),
        ("study_nr", ctypes.c_char * 11),
        ("unit", ctypes.c_char * 16),
        ("time_unit", ctypes.c_int),
        ("time_type", ctypes.c_int),
        ("time_mid", ctypes.POINTER(ctypes.c_double)),
        ("time_start", ctypes.POINTER(ctypes.c_double)),
        ("time_end", ctypes.POINTER(ctypes.c_double)),
        ("curve", ctypes.POINTER(Curve)),
        ("weight", ctypes.POINTER(ctypes.c_double)),
        ("has_weights", ctypes.c_int),
        ("type_code", ctypes.c_int),
        ("frame_space", ctypes.c_int),
        ("curve_space", ctypes.c_int),
    ]
