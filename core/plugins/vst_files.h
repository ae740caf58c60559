#pragma once
// The published VST preset (.fxp) and bank (.fxb) layouts: big-endian 32-bit
// fields, a 56-byte program header and a 156-byte bank header. Reading checks
// every magic value, size and count against the bytes and against the effect that
// is to receive them, so a caller can refuse a file before touching the effect.
#include "core/plugins/vst2.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tessaro
{

constexpr std::size_t vst_program_header_size = 56;
constexpr std::size_t vst_bank_header_size = 156;
constexpr std::size_t vst_program_name_size = 28;

struct vst_program_record {
    vst2::VstInt32 fx_magic = vst2::fMagic; // fMagic (parameters) or chunkPresetMagic
    vst2::VstInt32 version = 0;
    vst2::VstInt32 fx_id = 0;
    vst2::VstInt32 fx_version = 0;
    vst2::VstInt32 num_params = 0;
    // The 28 bytes of the file and a terminating zero.
    char name[vst_program_name_size + 1] = {};
    std::vector<float> params;
    std::string chunk;
};

struct vst_bank_record {
    vst2::VstInt32 fx_magic = vst2::bankMagic; // bankMagic (programs) or chunkBankMagic
    vst2::VstInt32 version = 0;
    vst2::VstInt32 fx_id = 0;
    vst2::VstInt32 fx_version = 0;
    std::vector<vst_program_record> programs;
    std::string chunk;
};

// What the receiving effect accepts.
struct vst_effect_shape {
    vst2::VstInt32 unique_id = 0;
    int params = 0;
    int programs = 0;
    bool chunks = false;
};

// Appends the record; byteSize is written as 0. Parameter records hold params.size() floats.
void write_vst_program(std::string& out, const vst_program_record& record);
void write_vst_bank(std::string& out, const vst_bank_record& bank);

// One program record at pos, which moves past it. A parameter record must hold as
// many floats as the effect has parameters (the file's own count is not trusted);
// a chunk record needs an effect that takes chunks.
bool read_vst_program(const std::string& bytes, std::size_t& pos, const vst_effect_shape& effect,
                      vst_program_record& record);
// A bank of the effect's own identifier with no more programs than the effect has.
bool read_vst_bank(const std::string& bytes, const vst_effect_shape& effect, vst_bank_record& bank);

} // namespace tessaro
