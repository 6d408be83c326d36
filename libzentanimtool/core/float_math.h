#pragma once
// The transcendental functions whose last bits reach the outputs, in one
// implementation for every build, so that a binary compiled on Windows, or
// with another C library, or on a processor without fused multiply-add,
// equals the one compiled on Linux.
//
// The single-precision functions give exactly the results of the C library
// the tools were first built with (GNU libc 2.36 on x86-64 with FMA, as
// Debian 12 ships it): its sine and cosine of Arm's optimized-routines and its
// arc cosine and arc tangent of Sun's fdlibm, with their coefficients and
// order of operations. They are compared with that library over every input
// (tests/libzentanimtool/core/float_math_test.cpp and
// scripts/compare-float-math.sh).
//
// The two double-precision functions serve the decompiler's Euler angles,
// which are a double result rounded to float: they compute in double-double
// arithmetic (about 104 bits), round to double and then to float, which is
// what the C library's correctly rounded double functions give.
namespace Zent::Tools {

float sinFloat(float x);
// Sine and cosine of one angle, as the C library's sincosf gives them (the
// compiler calls it for a sine and a cosine of the same angle).
void sinCosFloat(float x, float& sine, float& cosine);
float acosFloat(float x);
float atan2Float(float y, float x);

// (float) atan2((double) y, (double) x) and (float) asin((double) x).
float atan2OfFloats(float y, float x);
float asinOfFloat(float x);
// atan2 in double, correctly rounded (the accuracy check's angles), for
// arguments whose quotient and its square stay within the double range.
double atan2Double(double y, double x);

// sinFloat and sinCosFloat with the fused multiply-adds in software, as on a
// processor without the instruction (the tests compare the two forms).
float sinFloatSoftware(float x);
void sinCosFloatSoftware(float x, float& sine, float& cosine);

}  // namespace Zent::Tools
