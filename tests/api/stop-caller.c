/* A caller written from README and the header alone: it imports SOURCE into DIR and asks
   to stop at the first progress past the first byte. Prints the status and how many
   files were complete; exits 0 when the run stopped as README says (130).
   stop-caller DIR SOURCE */
#include <stdio.h>
#include <string.h>

#include <marrowgate/import.h>

struct seen { unsigned files; int asked; };

static int on_progress(void *user, const mgi_progress *progress) {
    struct seen *seen = user;
    if (progress->bytes_done > 0) seen->asked = 1;
    return seen->asked;
}

static void on_file(void *user, const char *path, uint64_t bytes) {
    (void)path; (void)bytes;
    ((struct seen *)user)->files++;
}

int main(int argc, char **argv) {
    struct seen seen = {0, 0};
    mgi_options options = MGI_OPTIONS_INIT;
    if (argc != 3) return 2;
    options.output_dir = argv[1];
    options.threads = 1;
    options.on_progress = on_progress;
    options.on_file = on_file;
    options.user = &seen;
    int status = mgi_import(argv[2], &options);
    printf("status %d (%s), %u files complete\n", status, mgi_status_text(status), seen.files);
    return status == 130 && seen.asked ? 0 : 1;
}
