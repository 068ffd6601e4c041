from typing import Literal, Optional, Sequence, Union

import numpy as np
import numpy.typing as npt

Points = npt.ArrayLike
Basis = Literal["perlin2d", "perlin3d", "perlin4d", "simplex2d", "simplex3d", "simplex4d", "worley"]
FractalType = Literal["None", "Fractal", "Turbulence", "fBm", "fBm Turbulence", "Hetero Terrain",
                      "Hybrid Multi Fractal", "Ridged Multi Fractal"]
Metric = Literal["linear", "square", "manhattan", "chebychev", "minkovsky0.5", "minkovsky4"]

def perlin2d(points: Points, *, out: Optional[npt.NDArray[np.float32]] = None, threads: int = 0) -> npt.NDArray[np.float32]:
    """Improved Perlin 2D noise at points of shape (..., 2): float32 values of the leading shape."""
def perlin3d(points: Points, *, out: Optional[npt.NDArray[np.float32]] = None, threads: int = 0) -> npt.NDArray[np.float32]:
    """Improved Perlin 3D noise at points of shape (..., 3), on the vector batch kernel."""
def perlin4d(points: Points, *, out: Optional[npt.NDArray[np.float32]] = None, threads: int = 0) -> npt.NDArray[np.float32]:
    """Improved Perlin 4D noise at points of shape (..., 4)."""
def simplex2d(points: Points, *, out: Optional[npt.NDArray[np.float32]] = None, threads: int = 0) -> npt.NDArray[np.float32]:
    """Simplex 2D noise at points of shape (..., 2)."""
def simplex3d(points: Points, *, out: Optional[npt.NDArray[np.float32]] = None, threads: int = 0) -> npt.NDArray[np.float32]:
    """Simplex 3D noise at points of shape (..., 3), on the vector batch kernel."""
def simplex4d(points: Points, *, out: Optional[npt.NDArray[np.float32]] = None, threads: int = 0) -> npt.NDArray[np.float32]:
    """Simplex 4D noise at points of shape (..., 4)."""
def fractal(points: Points, *, basis: Union[Basis, int] = "perlin3d", type: Union[FractalType, int] = "fBm",
            levels: float = 8.0, lacunarity: float = 2.0, h: float = 1.0, offset: float = 0.0, gain: float = 1.0,
            phase: float = 0.0, width: Optional[float] = None, spread: float = 1.0,
            metric: Union[Metric, int] = "linear", weights: Sequence[float] = (1.0,),
            out: Optional[npt.NDArray[np.float32]] = None, threads: int = 0) -> npt.NDArray[np.float32]:
    """Fractal noise at each point as the noise map layers its octaves; see help(varnex.noise.fractal)."""
def worley(points: Points, *, spread: float = 1.0, metric: Union[Metric, int] = "linear", count: int = 2,
           out: Optional[npt.NDArray[np.float32]] = None, threads: int = 0) -> npt.NDArray[np.float32]:
    """The distances to the nearest `count` feature points, shape (..., count), ascending."""
def vector_target() -> str:
    """The vector unit the noise kernels chose on this machine."""
