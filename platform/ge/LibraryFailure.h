#pragma once
// Test seam: while a ScopedLibraryFailure lives, every OpenCASCADE call that
// ge guards throws, as a refused input would, so that the callers' failure
// paths run as they would then. Process-wide (scopes nest); for tests only.
namespace ge::seam {

class ScopedLibraryFailure {
public:
    ScopedLibraryFailure();
    ~ScopedLibraryFailure();
    ScopedLibraryFailure(const ScopedLibraryFailure&) = delete;
    ScopedLibraryFailure& operator=(const ScopedLibraryFailure&) = delete;
};

} // namespace ge::seam
