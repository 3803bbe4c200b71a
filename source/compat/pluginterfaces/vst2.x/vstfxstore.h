#pragma once

// The VST2 bank ("fxb") and program ("fxp") chunk layouts, written from their public description.
// JUCE's VST3 wrapper includes this inside its own namespace when the VST3 may replace a VST2 version:
// it stores its state behind a 160-byte bank header so that hosts can migrate VST2 projects.
// All fields are big-endian on disk; the wrapper converts them.

typedef int VstInt32;

#define cMagic "CcnK"
#define fMagic "FxCk"
#define bankMagic "FxBk"
#define chunkPresetMagic "FPCh"
#define chunkBankMagic "FBCh"

struct fxProgram
{
    VstInt32 chunkMagic;   // "CcnK"
    VstInt32 byteSize;     // size of this chunk, excluding chunkMagic and byteSize
    VstInt32 fxMagic;      // "FxCk" or "FPCh"
    VstInt32 version;
    VstInt32 fxID;   // the plug-in's unique id
    VstInt32 fxVersion;
    VstInt32 numParams;
    char prgName[28];

    union
    {
        float params[1];
        struct
        {
            VstInt32 size;
            char chunk[1];
        } data;
    } content;
};

struct fxBank
{
    VstInt32 chunkMagic;   // "CcnK"
    VstInt32 byteSize;     // size of this chunk, excluding chunkMagic and byteSize
    VstInt32 fxMagic;      // "FxBk" or "FBCh"
    VstInt32 version;      // 1, or 2 when the bank carries the current program
    VstInt32 fxID;
    VstInt32 fxVersion;
    VstInt32 numPrograms;
    VstInt32 currentProgram;
    char future[124];

    union
    {
        fxProgram programs[1];
        struct
        {
            VstInt32 size;   // chunk size in bytes
            char chunk[1];   // opaque chunk data, starting at byte 160 of the bank
        } data;
    } content;
};

// Hosts find the opaque chunk at this fixed offset; the wrapper writes exactly this many header bytes.
static_assert (offsetof (fxBank, content.data.chunk) == 160, "the bank header must be 160 bytes");
static_assert (offsetof (fxProgram, content.data.chunk) == 60, "the program header must be 60 bytes");
