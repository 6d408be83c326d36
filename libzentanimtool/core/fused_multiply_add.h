#pragma once
// a·b + c rounded once, as IEEE 754 defines fusedMultiplyAdd, in software:
// exact on every machine and with every compiler, where the C library's fma
// may not be (some implementations round twice) and the instruction may be
// missing. The float functions (float_math.h) evaluate their polynomials
// with it; they choose the instruction instead where the processor has one,
// which gives the same bits faster.
namespace Zent::Tools {

double fusedMultiplyAddSoftware(double a, double b, double c);

}  // namespace Zent::Tools
