#pragma once
// Whether an operation that leans on the geometry library (OpenCASCADE) came
// through. Failed: the library threw or refused its input, and the value
// that came with it (NaN, a length of 0, no points) is no answer.
namespace ge {

enum class Status { Ok, Failed };

} // namespace ge
