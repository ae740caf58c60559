#pragma once
// Kept for the includes that name the engine's MIDI input by its old header.
#include "core/engine/engine_midi_input.h"
