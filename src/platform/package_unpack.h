// Unpacking a checked release package into the folder made for it.
#pragma once

#include <filesystem>

#include "core/local_error.h"
#include "core/package_archive.h"
#include "core/result.h"

namespace tavro::platform {

// Writes the archive's folders and files under `folder`, an empty folder made for
// them. Every entry is made new (one already there fails), opened step by step
// from `folder` without following any link, and flushed to the disk with its
// folder; folders get 0755, files 0755 when stored with an execute bit and 0644
// otherwise. On a failure what was written stays: the caller removes `folder`.
Result<void, IoError> unpack_package_archive(const PackageArchive& archive, const std::filesystem::path& folder);

}  // namespace tavro::platform
