/* The reference for the XLSX writer's benchmark: libxlsxwriter writes the same sheet as
 * bench_xlsxwriter's XlsxDocument benchmark (ROWS rows of 10 columns: five numbers and five
 * short texts, the texts drawn from 1,000 distinct values) and prints the seconds it took. By
 * default as an ordinary workbook (shared strings, every cell kept until the close); with
 * "constant" in constant memory mode (each row written out at once, texts inline).
 *
 *     bench_xlsxwriter_ref FILE [ROWS] [constant]
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <xlsxwriter.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s FILE [ROWS]\n", argv[0]);
        return 2;
    }
    const long rows = argc > 2 ? atol(argv[2]) : 100000;
    struct timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    const int constant = argc > 3 && strcmp(argv[3], "constant") == 0;
    lxw_workbook_options options = {.constant_memory = constant ? LXW_TRUE : LXW_FALSE, .tmpdir = NULL};
    lxw_workbook* wb = workbook_new_opt(argv[1], &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Data");
    char text[32];
    for (long r = 0; r < rows; ++r) {
        for (int c = 0; c < 10; ++c) {
            if (c % 2 == 0) {
                worksheet_write_number(ws, (lxw_row_t)r, (lxw_col_t)c, (double)(r * 10 + c) / 4.0, NULL);
            } else {
                snprintf(text, sizeof text, "text %ld", (r * 7 + c) % 1000);
                worksheet_write_string(ws, (lxw_row_t)r, (lxw_col_t)c, text, NULL);
            }
        }
    }
    const lxw_error err = workbook_close(wb);
    clock_gettime(CLOCK_MONOTONIC, &t1);
    if (err != LXW_NO_ERROR) {
        fprintf(stderr, "libxlsxwriter: %s\n", lxw_strerror(err));
        return 1;
    }
    printf("libxlsxwriter%s %ld rows: %.3f s\n", constant ? " (constant memory)" : "", rows,
           (double)(t1.tv_sec - t0.tv_sec) + (double)(t1.tv_nsec - t0.tv_nsec) / 1e9);
    return 0;
}
