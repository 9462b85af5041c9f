/* Marrowgate Importer's engine as a library: finds the player's copies of Marrowgate and
   imports the game's DATA and FMV folders from one of them, with the results, statuses and
   messages of marrowgate-import.

   C99; every string is UTF-8 and every path as the system spells it. Nothing here prints,
   exits, installs a signal handler, or changes the process's locale, current folder or
   umask, and no state is kept between calls: calls on several threads at once are fine.
   Strings handed to callbacks live until the callback returns.

   API version 1.1 (1.1 added mgi_import_member): the minor number grows with additions, the major one (and the shared
   library's SONAME, libmarrowgate-import.so.1) only with a break. */
#ifndef MARROWGATE_IMPORT_H
#define MARROWGATE_IMPORT_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && defined(MGI_BUILDING_DLL)
#define MGI_API __declspec(dllexport)
#elif defined(_WIN32) && !defined(MGI_STATIC)
#define MGI_API __declspec(dllimport)
#elif defined(__GNUC__)
#define MGI_API __attribute__((visibility("default")))
#else
#define MGI_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define MGI_API_VERSION_MAJOR 1
#define MGI_API_VERSION_MINOR 1

#define MGI_OPTIONS_VERSION 1

typedef enum mgi_source_kind {
    MGI_SOURCE_GOG = 1, MGI_SOURCE_STEAM = 2, MGI_SOURCE_DISC = 3, MGI_SOURCE_INSTALLER = 4
} mgi_source_kind;

typedef enum mgi_mode { MGI_MODE_IMPORT = 0, MGI_MODE_TEST = 1, MGI_MODE_LIST = 2 } mgi_mode;

typedef struct mgi_progress {
    uint64_t bytes_done, bytes_total;  /* of the files the run writes (or reads, in test mode) */
    uint32_t files_done, files_total;
    const char *path;                  /* the file at hand, relative to the output, '/'-separated, UTF-8 */
} mgi_progress;

typedef struct mgi_problem {
    int status;           /* the exit status this problem leads to (the CLI's table); 0 for a
                             notice that leaves the outcome as it is */
    const char *path;     /* the image, or the file of the disc it concerns; may be NULL */
    const char *message;  /* the line marrowgate-import prints for it, without the program's name */
} mgi_problem;

typedef struct mgi_options {
    unsigned version;         /* MGI_OPTIONS_VERSION */
    const char *output_dir;   /* UTF-8; NULL: the current directory; created as -C creates it */
    mgi_mode mode;            /* import, --test, or --list */
    int whole_disc;           /* --all */
    unsigned threads;         /* 0: one a core; else as --threads */
    int  (*on_progress)(void *user, const mgi_progress *progress); /* non-zero: stop */
    void (*on_file)(void *user, const char *path, uint64_t bytes);  /* a file complete, checked, or (list) to be written */
    void (*on_problem)(void *user, const mgi_problem *problem);
    void *user;
} mgi_options;

#define MGI_OPTIONS_INIT { MGI_OPTIONS_VERSION }   /* every other field zero or NULL */

MGI_API const char *mgi_version(void);           /* the number --version prints, e.g. "1.4.0" */
MGI_API const char *mgi_status_text(int status); /* the exit-status table's row; "unknown status" for others; never NULL */

typedef struct mgi_sources mgi_sources;
MGI_API int mgi_detect(mgi_sources **sources);  /* 0, or a status; none found is 0 with a count of 0 */
MGI_API size_t mgi_sources_count(const mgi_sources *sources);
MGI_API mgi_source_kind mgi_sources_kind(const mgi_sources *sources, size_t index);
MGI_API const char *mgi_sources_path(const mgi_sources *sources, size_t index); /* UTF-8 */
MGI_API void mgi_sources_free(mgi_sources *sources);

/* source: any file of a rip or installer, a block device, or a folder (a mounted disc).
   Returns the exit status marrowgate-import would return for the same run. */
MGI_API int mgi_import(const char *source, const mgi_options *options);

/* What a run did, for its summary. */
#define MGI_RESULT_VERSION 1
typedef struct mgi_result {
    unsigned version;                /* MGI_RESULT_VERSION, set by the caller */
    uint64_t bytes_done;             /* of the files complete (or checked, in test mode) */
    uint32_t files_done;
    uint64_t sectors_checked;        /* test mode: sectors whose EDC was checked */
    uint64_t sectors_without_codes;  /* test mode: sectors read that carry no EDC or ECC */
} mgi_result;

/* mgi_import, and what the run did into `result` (which may be NULL). */
MGI_API int mgi_import_with_result(const char *source, const mgi_options *options, mgi_result *result);

/* mgi_import_with_result on an archive (any of its volumes) whose member `member` holds the
   disc: its sheet or image, by its name in the archive ("Game/game.cue"), as --member names
   it. NULL finds the disc as without it: the sheet, or the only image-sized member. */
MGI_API int mgi_import_member(const char *source, const char *member, const mgi_options *options, mgi_result *result);

#ifdef __cplusplus
}
#endif

#endif /* MARROWGATE_IMPORT_H */
