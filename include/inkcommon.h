/*
 * Shared declarations of the inkcolor and inkscreen libraries: the caller's
 * parameter block, the status codes and the export macro.
 *
 * Threading: neither library keeps global state or takes locks. A context
 * serves one call at a time; separate contexts are independent.
 */
#ifndef INKCOMMON_H
#define INKCOMMON_H

#include <stdint.h>

#if defined(INK_BUILDING_LIBRARY)
#define INK_API __attribute__((visibility("default")))
#else
#define INK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define INK_VERSION_MAJOR 1
#define INK_VERSION_MINOR 0
#define INK_VERSION_PATCH 0

/* Status codes. Exports return 0 (or a documented positive value) on success. */
#define INK_OK 0
#define ERR_PARAM (-128)          /* bad argument, unsupported case or malformed table */
#define ERR_NOMEM (-108)          /* out of memory */
#define ERR_FILE (-138)           /* file failed to open, seek or read; table missing */
#define ERR_COMPONENT_ONLY (-200) /* inkscreen: a paired-plane mode needs HT2InitComponent */

/* Length of the database file name field of DriverParams, terminator included. */
#define INK_DATABASE_NAME_FIELD 20

#pragma pack(push, 1)
/*
 * The caller's parameter block: 190 bytes, every field at a fixed offset.
 * Both libraries only read it. Fields without a name are the caller's own;
 * inkcolor compares some of them to decide whether a context can be kept.
 */
typedef struct DriverParams {
    int16_t reserved0;         /*   0 compared by WC4Reset */
    int16_t modelId;           /*   2 print-mode table id is modelId + 1000 */
    int16_t reserved4[5];      /*   4 compared by WC4Reset */
    int16_t screenMode;        /*  14 print-mode key bits 5-13; 256 = matrix export */
    int16_t screenOption;      /*  16 print-mode key bits 14-15 */
    int16_t inputResolutionX;  /*  18 */
    int16_t inputResolutionY;  /*  20 */
    int16_t outputResolutionX; /*  22 */
    int16_t outputResolutionY; /*  24 */
    int16_t bandMode;          /*  26 must be 1 when bandHeight is not 0 */
    char databaseName[INK_DATABASE_NAME_FIELD]; /* 28 bare file name */
    int16_t colorAdjust;                        /*  48 1 = colour adjustments below in force */
    int16_t correctionChoice;                   /*  50 0..3 */
    int16_t gamma;                              /*  52 tenths: 10, 14, 18, 22, 32 */
    int16_t reserved54;                         /*  54 */
    int16_t cyanBalance;                        /*  56 -50..50 */
    int16_t magentaBalance;                     /*  58 */
    int16_t yellowBalance;                      /*  60 */
    int16_t blackBalance;                       /*  62 */
    int16_t density;                            /*  64 -50..50 */
    int16_t rgbOutputMode;                      /*  66 1 = produce RGB instead of ink */
    uint8_t reserved68[26];                     /*  68 */
    int16_t modeSelect1;                        /*  94 print-mode key bits 0-4 */
    uint8_t reserved96[8];                      /*  96 */
    int16_t modeSelect2;                        /* 104 */
    int16_t modeSelect3;                        /* 106 */
    int16_t modeSelect4;                        /* 108 */
    uint8_t reserved110[14];                    /* 110 */
    int16_t maxWidth;                           /* 124 longest line in pixels */
    uint16_t bandHeight;                        /* 126 lines per band */
    int16_t matrixOutput;                       /* 128 1 = plain dither-matrix export */
    uint8_t reserved130[4];                     /* 130 */
    int32_t reserved134;                        /* 134 compared by WC4Reset */
    uint8_t reserved138[12];                    /* 138 */
    const char *dataDirectory;                  /* 150 directory of the database, or null */
    uint8_t reserved158[32];                    /* 158 (a 64-bit host's pointer fills 150..157) */
} DriverParams;
#pragma pack(pop)

#if defined(__cplusplus)
static_assert(sizeof(DriverParams) == 190, "DriverParams must be 190 bytes");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(DriverParams) == 190, "DriverParams must be 190 bytes");
#endif

#ifdef __cplusplus
}
#endif

#endif /* INKCOMMON_H */
