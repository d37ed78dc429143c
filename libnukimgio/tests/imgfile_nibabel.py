# SPDX-License-Identifier: LGPL-2.1-or-later
"""Peer check: an ECAT 7 study written by imgWrite, read by nibabel, must hold the voxels that
imgRead gives (dumped as little-endian float32 in the record's order: plane, row, column, frame)
and the same number of frames.

usage: imgfile_nibabel.py study.v voxels.bin planes rows columns frames
exit 0 equal, 1 different, 2 nibabel missing, 3 bad arguments
"""
import sys

try:
    import numpy as np
    import nibabel
    import nibabel.ecat
except ImportError:
    sys.exit(2)


def main(argv):
    if len(argv) != 7:
        return 3
    name, dump = argv[1], argv[2]
    z, y, x, t = (int(v) for v in argv[3:7])
    ours = np.fromfile(dump, dtype='<f4').reshape(z, y, x, t)
    img = nibabel.ecat.load(name)
    data = np.asarray(img.get_fdata(), dtype=np.float64)
    if data.ndim == 3:
        data = data[..., np.newaxis]
    # nibabel indexes (column, row, plane, frame) with rows and planes in reverse order.
    expect = ours.transpose(2, 1, 0, 3)[:, ::-1, ::-1, :].astype(np.float64)
    if data.shape != expect.shape:
        print("shape: nibabel %s, imgRead %s" % (data.shape, expect.shape))
        return 1
    frames = int(img.header["num_frames"])
    if frames != t or data.shape[3] != t:
        print("frames: nibabel %d (%d in the data), imgRead %d" % (frames, data.shape[3], t))
        return 1
    tol = 1e-6 * np.abs(expect).max() + 1e-30
    worst = np.abs(data - expect).max()
    if worst > tol:
        where = np.unravel_index(np.argmax(np.abs(data - expect)), data.shape)
        print("largest difference %g at %s (tolerance %g)" % (worst, where, tol))
        return 1
    print("nibabel %s reads %s with the same voxels" % (nibabel.__version__, data.shape))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
