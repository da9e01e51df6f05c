// The Brimvolder format library: reads and authenticates ".bvd" containers and protected folders.
// Read-only. Every operation returns a value or an error value; nothing here throws to the caller.
// This header includes every topic header; a file that needs one topic may include that one alone.
#pragma once

#include "bvd/result.h"     // Result, Err, fail
#include "bvd/errors.h"     // VaultError, FsError, ExtractError
#include "bvd/secrets.h"    // SecretBytes, DataKey, available_memory
#include "bvd/streams.h"    // ByteReader, ByteWriter, FileReader, MemoryReader/Writer, PrefixWriter
#include "bvd/output_folder.h"  // FileId, OutputFolder, TemporaryNames
#include "bvd/output.h"     // OutputGuard, Replace, SafeFileWriter, BatchCommit, write_file_safely
#include "bvd/records.h"    // KeySlot, FileHeader, VaultHeader, Node, IndexFile, DirEntry, parse_*, base64_decode
#include "bvd/container.h"  // containers: read_file_header, unlock, decrypt_*, input_guard
#include "bvd/printable_text.h"  // printable_text: names and file text made safe for a terminal
#include "bvd/folder.h"     // protected folders: Vault, open_vault, listings, read and extract, walk_tree
