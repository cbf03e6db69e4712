"""The analysis module's own signal math (FFT, sine fits, A-weighting) and its stimulus plan
against numpy on the same data, through tonegate-analysis-tool."""
import math
import os
import subprocess

import numpy as np
import pytest

from tonegate import measure

TOOL = os.environ["TONEGATE_ANALYSIS_TOOL"]


def tool(*args):
    return subprocess.run([TOOL] + [str(a) for a in args], check=True, capture_output=True, text=True).stdout


@pytest.mark.parametrize("n", [1, 2, 7, 64, 1000, 4410, 48000, 65536])
def test_fft_matches_numpy(tmp_path, n):
    rng = np.random.default_rng(n)
    x = rng.standard_normal(n) + 0.3 * np.sin(np.arange(n) * 0.01)
    x.tofile(tmp_path / "in.f64")
    tool("fft", tmp_path / "in.f64", tmp_path / "out.f64")
    got = np.fromfile(tmp_path / "out.f64").view(np.complex128)
    want = np.fft.fft(x)
    assert np.max(np.abs(got - want)) <= 1e-12 * max(1.0, np.max(np.abs(want)))


@pytest.mark.parametrize("frequency,guess", [(997.3, 997.3), (1000.0, 1001.0), (60.4, 60.0), (15123.0, 15120.0)])
def test_sine_fits_match_numpy_least_squares(tmp_path, frequency, guess):
    rate, n = 48000.0, 4321
    rng = np.random.default_rng(7)
    t = np.arange(n)
    y = 0.4 * np.cos(2 * math.pi * frequency / rate * t + 0.7) + 0.01 + 1e-4 * rng.standard_normal(n)
    y.tofile(tmp_path / "y.f64")
    amplitude, phase, offset, f = map(float, tool("fit3", tmp_path / "y.f64", rate, frequency).split())
    want = measure.fit_sine3(y, frequency, rate)
    assert amplitude == pytest.approx(want[0], rel=1e-10)
    assert math.remainder(phase - want[1], 2 * math.pi) == pytest.approx(0, abs=1e-9)
    assert offset == pytest.approx(want[2], abs=1e-11)
    amplitude, phase, offset, f = map(float, tool("fit4", tmp_path / "y.f64", rate, guess).split())
    want = measure.fit_sine4(y, guess, rate)
    assert f == pytest.approx(want[3], rel=1e-10)
    assert f == pytest.approx(frequency, abs=0.01)
    assert amplitude == pytest.approx(want[0], rel=1e-9)


def test_a_weighting_matches_the_formula_in_numpy():
    freqs = [10, 20, 31.5, 100, 997, 1000, 3150, 12500, 20000, 40000]
    got = [float(v) for v in tool("aweight", *freqs).split()]
    want = 20 * np.log10(measure.a_weighting(np.array(freqs, dtype=float)))
    assert np.max(np.abs(np.array(got) - want)) < 1e-9


@pytest.mark.parametrize("rate,level,pairs", [(48000, -1, 3), (44100, -12.5, 2), (96000, 0, 1), (8000, -40, 1)])
def test_python_plan_is_the_tools_plan(tmp_path, rate, level, pairs):
    tool("plan", rate, level, pairs, tmp_path / "plan.f64")
    cpp = np.fromfile(tmp_path / "plan.f64").reshape(pairs, -1)
    py = measure.make_plan(rate, level, pairs)
    assert cpp.shape == py.outputs.shape
    assert np.max(np.abs(cpp - py.outputs)) < 1e-12
