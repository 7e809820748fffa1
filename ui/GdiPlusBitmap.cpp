#include "ui/GdiPlusBitmap.h"

CGdiPlusBitmap::~CGdiPlusBitmap() = default;
