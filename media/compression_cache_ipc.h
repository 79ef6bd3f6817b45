// The replies of the automation commands "cache-info" and "cache-purge":
// compact JSON, keys in ascending byte order.
#pragma once

#include <string>

class CompressionCache;

std::string CompressionCacheIpcInfoText(CompressionCache& store, const std::string& request);
std::string CompressionCacheIpcPurgeText(CompressionCache& store, const std::string& request);
