# SPDX-License-Identifier: LGPL-2.1-or-later
"""Finding and binding the shared libraries.

Where they are looked for, first match wins:
1. the folders in NUK_LIBRARY_PATH (separated like PATH), for a build tree;
2. the installed prefix's library folder, given relative to this package by _paths.py, which
   the CMake install writes;
3. the system loader's own search (LD_LIBRARY_PATH, the loader cache).
Calls that later versions of libnukimgio add are looked up when first needed (optional()),
so that the package works with a library that lacks them and says which call is missing."""
import ctypes
import ctypes.util
import os
import pathlib

from . import _records as R

_HERE = pathlib.Path(__file__).resolve().parent
try:
    from . import _paths
except ImportError:  # the source tree: no install has written it
    _paths = None


class NukError(Exception):
    """A failure reported by the libraries (or the nuk command): code and message."""

    def __init__(self, code, message):
        super().__init__(code, message)
        self.code = code
        self.message = message

    def __str__(self):
        return f"{self.message} (code {self.code})"


def _folders():
    env = os.environ.get("NUK_LIBRARY_PATH")
    if env:
        return [pathlib.Path(d) for d in env.split(os.pathsep) if d]
    if _paths is not None:
        return [(_HERE / _paths.LIBDIR).resolve()]
    return []


def _load(stem):
    names = []
    if _paths is not None and stem in _paths.SONAMES:
        names.append(_paths.SONAMES[stem])
    names.append(f"{stem}.so")
    tried = []
    for folder in _folders():
        found = [folder / n for n in names] + sorted(folder.glob(f"{stem}.so.*"))
        for path in found:
            if path.exists():
                return ctypes.CDLL(str(path))
            tried.append(str(path))
    for name in names:
        try:
            return ctypes.CDLL(name)
        except OSError:
            tried.append(name)
    raise NukError(-1, f"shared library {stem} not found (set NUK_LIBRARY_PATH to its "
                   f"folder); tried: {', '.join(tried)}")


def _bind(lib, name, restype, *argtypes):
    f = getattr(lib, name)
    f.restype = restype
    f.argtypes = list(argtypes)
    return f


class _Libraries:
    """The bound calls, loaded on first use so that importing nuk never fails."""

    def __init__(self):
        self._ready = False
        self._optional = {}

    def _setup(self):
        P = ctypes.POINTER
        c_int, c_char_p, c_void_p = ctypes.c_int, ctypes.c_char_p, ctypes.c_void_p
        # Dependencies first: a library that needs libnukmisc then finds the loaded one by its
        # soname, whatever run path it was linked with.
        self.misc = _load("libnukmisc")
        self.imgio = _load("libnukimgio")
        self.curveio = _load("libnukcurveio")
        libc = ctypes.CDLL(ctypes.util.find_library("c") or None)
        self.fopen = _bind(libc, "fopen", c_void_p, c_char_p, c_char_p)
        self.fclose = _bind(libc, "fclose", c_int, c_void_p)

        img = P(R.IMG)
        b = lambda name, res, *args: setattr(self, name, _bind(self.imgio, name, res, *args))
        b("imgInit", None, img)
        b("imgEmpty", None, img)
        b("imgAllocate", c_int, img, c_int, c_int, c_int, c_int)
        b("imgCopyhdr", c_int, img, img)
        b("imgRead", c_int, c_char_p, img)
        b("imgReadFrame", c_int, c_char_p, c_int, img)
        b("imgWrite", c_int, c_char_p, img)
        b("imgUnitName", c_char_p, c_int)
        b("imgIsotopeName", c_char_p, img)
        b("imgIsotopeHalflife", ctypes.c_double, c_char_p)
        for fmt in ("ecat7", "ecat63"):
            main = getattr(R, "Ecat7Mainheader" if fmt == "ecat7" else "Ecat63Mainheader")
            mlist = getattr(R, "Ecat7Matlist" if fmt == "ecat7" else "Ecat63Matlist")
            b(f"{fmt}ReadMainheader", c_int, c_void_p, P(main))
            b(f"{fmt}InitMatlist", None, P(mlist))
            b(f"{fmt}EmptyMatlist", None, P(mlist))
            b(f"{fmt}ReadMatlist", c_int, c_void_p, P(mlist))
            b(f"{fmt}SortMatlistByFrame", None, P(mlist))
        b("ecat7ReadImageheader", c_int, c_void_p, c_int, P(R.Ecat7Imageheader))
        b("ecat7ReadScanheader", c_int, c_void_p, c_int, P(R.Ecat7Scanheader))
        b("ecat7Read2DScanheader", c_int, c_void_p, c_int, P(R.Ecat7_2DScanheader))
        b("ecat63ReadImageheader", c_int, c_void_p, c_int, P(R.Ecat63Imageheader))
        b("ecat63ReadScanheader", c_int, c_void_p, c_int, P(R.Ecat63Scanheader))
        b("ecat7_mat_numdoc", None, c_int, P(R.Ecat7Matval))
        b("mat_numdoc", None, c_int, P(R.Ecat63Matval))

        dft = P(R.DFT)
        c = lambda name, res, *args: setattr(self, name, _bind(self.curveio, name, res, *args))
        c("dftInit", None, dft)
        c("dftEmpty", None, dft)
        c("dftSetmem", c_int, dft, c_int, c_int)
        c("idwcRead", c_int, c_char_p, dft)
        c("idwcWrite", c_int, dft, c_char_p)
        c("roikbqRead", c_int, c_char_p, dft)
        c("roikbqWrite", c_int, dft, c_char_p)
        self.dfterrmsg = (ctypes.c_char * 64).in_dll(self.curveio, "dfterrmsg")
        self._ready = True

    def __getattr__(self, name):
        # Only reached for names not set yet: the first use loads everything.
        if name.startswith("_") or self.__dict__.get("_ready"):
            raise AttributeError(name)
        self._setup()
        return getattr(self, name)

    # Calls of newer libraries: (restype, argtypes), looked up on demand.
    _OPTIONAL = {
        "imgGeometryAffine": (ctypes.c_int, (ctypes.POINTER(R.IMG), ctypes.POINTER(ctypes.c_double),
                                             ctypes.POINTER(ctypes.c_double))),
        "imgReadOffsets": (ctypes.c_int, (ctypes.c_char_p, ctypes.POINTER(ctypes.c_double))),
        "imgOrientationName": (ctypes.c_char_p, (ctypes.c_int,)),
        "imgFormatForName": (ctypes.c_int, (ctypes.c_char_p,)),
    }

    def optional(self, name):
        """The bound call, or None when this libnukimgio does not export it."""
        if name not in self._optional:
            try:
                restype, argtypes = self._OPTIONAL[name]
                self._optional[name] = _bind(self.imgio, name, restype, *argtypes)
            except AttributeError:
                self._optional[name] = None
        return self._optional[name]

    def optional_text(self, name, size):
        """A char[size] global of the library as text, or "" when it has none."""
        try:
            raw = (ctypes.c_char * size).in_dll(self.imgio, name).value
        except ValueError:
            return ""
        return text(raw)

    def require(self, name):
        f = self.optional(name)
        if f is None:
            raise NukError(-1, f"this libnukimgio has no {name}() (a newer library is needed)")
        return f


def text(raw):
    """Header text as str: the bytes up to the first NUL without trailing blanks, UTF-8 where
    valid, else Latin-1 (header texts are bytes of no stated encoding)."""
    raw = bytes(raw).split(b"\0", 1)[0].rstrip(b" ")
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("latin-1")


lib = _Libraries()
