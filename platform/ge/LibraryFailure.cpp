/*
 * Live scopes are counted in one shared atomic, so nested scopes add up.
 */
#include "ge/LibraryFailure.h"

#include "ge/detail/OcctOps.h"

namespace ge::seam {

ScopedLibraryFailure::ScopedLibraryFailure() { detail::g_libraryFailures.fetch_add(1); }
ScopedLibraryFailure::~ScopedLibraryFailure() { detail::g_libraryFailures.fetch_sub(1); }

} // namespace ge::seam
