// The folder of real documents the corpus tests read: FOLIVO_CORPUS names it.
#pragma once

#include <filesystem>
#include <vector>

// The folder FOLIVO_CORPUS names; empty when the variable is unset or names no folder.
std::filesystem::path CorpusFolder();

// Every .xps and .oxps file (either case) anywhere below the corpus folder, sorted; empty without one.
std::vector<std::filesystem::path> CorpusPackages();
