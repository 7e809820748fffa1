/*
 * Defines the shared abort and stage flags, both initially zero.
 */
#include "pipeline/RunFlags.h"

std::atomic<std::uint8_t> m_AbortFlag{0};
std::atomic<std::int32_t> m_StageFlag{0};
