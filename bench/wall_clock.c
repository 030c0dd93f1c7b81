/* wall_clock ROUNDS RUNS COMMAND [-- COMMAND]...
 *
 * Times commands that take about a millisecond, side by side. Every round
 * runs the commands in a freshly shuffled order, each RUNS times back to
 * back, and keeps the median of those runs as its time for the round; the
 * ratio of every two commands is then taken round by round, so that the
 * other work of a shared machine, as it comes and goes, weighs on both sides
 * of each ratio alike. One round more than asked comes first and is not
 * counted: it fills the page cache and the dynamic loader's caches.
 *
 * Each run is started with posix_spawnp, with no shell, standard input from
 * and standard output and error to /dev/null, and timed with CLOCK_MONOTONIC
 * from before the spawn to after the wait.
 *
 * Prints, for commands numbered from 0 in the order given,
 *   time I MILLISECONDS LOW HIGH  the median over the rounds of I's times,
 *                                 and the quartiles around it
 *   ratio I J RATIO LOW HIGH      the median over the rounds of I's time / J's,
 *                                 and the quartiles around it
 * Fails with status 2, naming the command, when a run cannot be started or
 * ends with a status other than 0; 1 on wrong arguments. */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>

extern char **environ;

enum { max_commands = 32 };

static int compare_doubles(const void *a, const void *b)
{
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

/* Sorts the values in place; gives their median. Cannot fail. */
static double median(double *values, int count)
{
    qsort(values, (size_t)count, sizeof *values, compare_doubles);
    return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

/* The monotonic clock in milliseconds; the clock cannot fail on Linux. */
static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

/* Runs argv once; gives its wall time in milliseconds, or a negative value
 * when it could not be started or did not end with status 0. */
static double time_once(char **argv, const posix_spawn_file_actions_t *quiet)
{
    pid_t pid;
    int status;
    double start = now_ms();
    if (posix_spawnp(&pid, argv[0], quiet, NULL, argv, environ) != 0)
        return -1;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    double elapsed = now_ms() - start;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

/* A small generator of its own (xorshift), so that the orders are the same
 * on every machine and from run to run; gives a number from 0 to below - 1. */
static unsigned long long shuffle_state = 0x9e3779b97f4a7c15ull;
static unsigned next_random(unsigned below)
{
    shuffle_state ^= shuffle_state << 13;
    shuffle_state ^= shuffle_state >> 7;
    shuffle_state ^= shuffle_state << 17;
    return (unsigned)(shuffle_state % below);
}

int main(int argc, char **argv)
{
    if (argc < 4) {
        fputs("usage: wall_clock ROUNDS RUNS COMMAND [-- COMMAND]...\n", stderr);
        return 1;
    }
    int rounds = atoi(argv[1]), runs = atoi(argv[2]);
    if (rounds < 1 || runs < 1) {
        fputs("wall_clock: ROUNDS and RUNS must be positive\n", stderr);
        return 1;
    }

    /* Split the rest at "--" in place: each command ends with a null. */
    char **commands[max_commands];
    int count = 0;
    commands[count++] = &argv[3];
    for (int i = 3; i < argc; ++i) {
        if (strcmp(argv[i], "--") != 0)
            continue;
        if (count == max_commands || i + 1 == argc) {
            fputs("wall_clock: too many commands, or an empty one\n", stderr);
            return 1;
        }
        argv[i] = NULL;
        commands[count++] = &argv[i + 1];
    }

    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);

    double *round_times = malloc(sizeof(double) * (size_t)(rounds * count));
    double *runs_ms = malloc(sizeof(double) * (size_t)runs);
    double *column = malloc(sizeof(double) * (size_t)rounds);
    if (round_times == NULL || runs_ms == NULL || column == NULL)
        return 1;

    int order[max_commands];
    for (int i = 0; i < count; ++i)
        order[i] = i;
    for (int round = -1; round < rounds; ++round) {
        for (int i = count - 1; i > 0; --i) {
            int j = (int)next_random((unsigned)i + 1), kept = order[i];
            order[i] = order[j];
            order[j] = kept;
        }
        for (int k = 0; k < count; ++k) {
            int c = order[k];
            for (int run = 0; run < runs; ++run) {
                runs_ms[run] = time_once(commands[c], &quiet);
                if (runs_ms[run] < 0) {
                    fprintf(stderr, "wall_clock: %s failed or could not be started\n", commands[c][0]);
                    return 2;
                }
            }
            if (round >= 0)
                round_times[round * count + c] = median(runs_ms, runs);
        }
    }

    for (int i = 0; i < count; ++i) {
        for (int round = 0; round < rounds; ++round)
            column[round] = round_times[round * count + i];
        const double middle = median(column, rounds);
        printf("time %d %.4f %.4f %.4f\n", i, middle, column[rounds / 4], column[rounds - 1 - rounds / 4]);
    }
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < count; ++j) {
            if (i == j)
                continue;
            for (int round = 0; round < rounds; ++round)
                column[round] = round_times[round * count + i] / round_times[round * count + j];
            const double middle = median(column, rounds);
            printf("ratio %d %d %.4f %.4f %.4f\n", i, j, middle, column[rounds / 4], column[rounds - 1 - rounds / 4]);
        }
    return 0;
}
