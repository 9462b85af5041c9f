/* Finds the player's copies of Marrowgate, imports from the first one (or from SOURCE)
   into DIR (or the current folder) with a progress line, and ends with the importer's
   status.      import-first [DIR [SOURCE]]
   Build: cc import-first.c $(pkg-config --cflags --libs marrowgate-import) */
#include <stdio.h>

#include <marrowgate/import.h>

static int on_progress(void *user, const mgi_progress *progress) {
    (void)user;
    fprintf(stderr, "\r%3d%%  %u/%u files  %s\033[K",
            progress->bytes_total ? (int)(progress->bytes_done * 100 / progress->bytes_total) : 100,
            progress->files_done, progress->files_total, progress->path);
    return 0; /* non-zero would stop the import */
}

static void on_problem(void *user, const mgi_problem *problem) {
    (void)user;
    fprintf(stderr, "\nproblem (status %d): %s\n", problem->status, problem->message);
}

int main(int argc, char **argv) {
    static const char *const kinds[] = {"", "gog", "steam", "disc", "installer"};
    mgi_sources *sources = NULL;
    int status = mgi_detect(&sources);
    if (status != 0) return status;
    for (size_t i = 0; i < mgi_sources_count(sources); ++i)
        printf("found %s %s\n", kinds[mgi_sources_kind(sources, i)], mgi_sources_path(sources, i));
    const char *source = argc > 2 ? argv[2] : mgi_sources_path(sources, 0);
    if (!source) {
        fprintf(stderr, "no copy of the game found\n");
        mgi_sources_free(sources);
        return 13;
    }

    mgi_options options = MGI_OPTIONS_INIT;
    options.output_dir = argc > 1 ? argv[1] : NULL;
    options.on_progress = on_progress;
    options.on_problem = on_problem;
    status = mgi_import(source, &options);
    fprintf(stderr, "\n%s (status %d)\n", mgi_status_text(status), status);
    mgi_sources_free(sources);
    return status;
}
