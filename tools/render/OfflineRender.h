#pragma once

#include "RenderOptions.h"

/** Renders through the real processor as the options say; returns 0 on
    success, or 1 after writing one message to stderr. Writes nothing to
    the output paths unless the whole render succeeds. */
int runOfflineRender (const RenderOptions& options);

/** Writes the parameter list shown by --list. */
void listParameters();

/** Writes the preset bank shown by --list-presets: number, category, name. */
void listPresets();
