// The row of one export mode in the exporter's format table (ExportFormats.cpp): everything a
// mode's Begin, naming and writing need to know about its format.
#pragma once

#include <memory>

#include "export/ImageExporter.h"

struct CQuorinImageExporter::FormatRow {
    // Writes one image; `path` is the caller's in a path export, null in a numbered one.
    using Writer = bool (CQuorinImageExporter::*)(const FormatRow& row, const CQuorinImage& image,
                                                  const wchar_t* path);
    using RecordMaker = std::unique_ptr<CIppImageInitParam> (*)(const RecordSettings& settings);
    using Starter = void (CQuorinImageExporter::*)();
    using Finisher = Starter;

    Mode mode;
    // Cut from the path of a numbered Begin, and appended to each stem.
    const wchar_t* extension;
    // Null: this build has no writer for the mode, whose Begins then fail with 73.
    Writer writer = nullptr;
    // Formats of the imaging library: the parameter record of an export.
    RecordMaker record = nullptr;
    // Run by both Begins once the export has begun: makes the mode's writer object.
    Starter start = nullptr;
    // Run by both End operations while the mode runs: ends the writer object's export.
    Finisher finish = nullptr;
    // The first image of an export fails (73) when the imaging library suggests no layout.
    bool needsSuggestion = false;
    // The imaging library gets the image's time and time code with every image.
    bool passesTime = false;
    // The writer adds its own extension: it gets the stem, which is the file name reported.
    bool stemName = false;
};
