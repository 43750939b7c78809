// The built page, embedded into the program at build time.
#pragma once

#include "framework/assets.hpp"

// Its seven files, brotli-compressed, and the hashes of its five scripts.
const framework::AssetTable &page_assets();
