/* The frame watcher of scripts/measure.sh: judges from the screen, not from a log line, when
 * the program first showed something.
 *
 *   measure-frames watch START_NS SECONDS FOLDER
 *     grabs the X screen of DISPLAY (MIT-SHM, a few milliseconds a grab) every 2 ms for that
 *     long and writes each picture that differs from the one before it into FOLDER as
 *     <ms>.raw (32-bit pixels, screen width by height), ms counted from START_NS (a
 *     CLOCK_REALTIME time in nanoseconds, as `date +%s%N` prints it).
 *   measure-frames first FOLDER WIDTH X Y W H
 *     prints the ms of the first picture in which the rectangle holds drawn text: at least 20
 *     pixels that differ from the rectangle's commonest colour (nothing when none does).
 *
 * Built by measure.sh with cc; needs libX11 and libXext. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

static int64_t NowNs(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

static int Watch(int64_t nStartNs, double dSeconds, const char* pszFolder)
{
    Display* pDisplay = XOpenDisplay(NULL);
    if (!pDisplay || !XShmQueryExtension(pDisplay))
    {
        fprintf(stderr, "measure-frames: no display with MIT-SHM\n");
        return 1;
    }
    const int nScreen = DefaultScreen(pDisplay);
    const int w = DisplayWidth(pDisplay, nScreen), h = DisplayHeight(pDisplay, nScreen);
    XShmSegmentInfo shm;
    XImage* pImage = XShmCreateImage(pDisplay, DefaultVisual(pDisplay, nScreen), DefaultDepth(pDisplay, nScreen),
                                     ZPixmap, NULL, &shm, w, h);
    if (!pImage || pImage->bits_per_pixel != 32)
    {
        fprintf(stderr, "measure-frames: needs a 24-bit screen\n");
        return 1;
    }
    const size_t nBytes = (size_t)pImage->bytes_per_line * h;
    shm.shmid = shmget(IPC_PRIVATE, nBytes, IPC_CREAT | 0600);
    shm.shmaddr = pImage->data = shmat(shm.shmid, NULL, 0);
    shm.readOnly = False;
    XShmAttach(pDisplay, &shm);
    XSync(pDisplay, False);
    shmctl(shm.shmid, IPC_RMID, NULL);
    char* pLast = calloc(1, nBytes);
    const int64_t nEnd = NowNs() + (int64_t)(dSeconds * 1e9);
    int bFirst = 1;
    while (NowNs() < nEnd)
    {
        const int64_t nGrab = NowNs();
        XShmGetImage(pDisplay, RootWindow(pDisplay, nScreen), pImage, 0, 0, AllPlanes);
        if (bFirst || memcmp(pLast, pImage->data, nBytes) != 0)
        {
            bFirst = 0;
            memcpy(pLast, pImage->data, nBytes);
            char szPath[4096];
            snprintf(szPath, sizeof(szPath), "%s/%lld.raw", pszFolder, (long long)((nGrab - nStartNs) / 1000000));
            FILE* f = fopen(szPath, "wb");
            if (f)
            {
                for (int y = 0; y < h; ++y)
                    fwrite(pImage->data + (size_t)y * pImage->bytes_per_line, 4, w, f);
                fclose(f);
            }
        }
        usleep(2000);
    }
    XShmDetach(pDisplay, &shm);
    shmdt(shm.shmaddr);
    XCloseDisplay(pDisplay);
    free(pLast);
    return 0;
}

static int CompareMs(const void* a, const void* b)
{
    const long long x = *(const long long*)a, y = *(const long long*)b;
    return x < y ? -1 : x > y;
}

static int First(const char* pszFolder, int nWidth, int x0, int y0, int w, int h)
{
    DIR* pDir = opendir(pszFolder);
    if (!pDir || w <= 0 || h <= 0)
        return 1;
    long long times[4096];
    size_t n = 0;
    struct dirent* e;
    while ((e = readdir(pDir)) && n < 4096)
        if (strstr(e->d_name, ".raw"))
            times[n++] = atoll(e->d_name);
    closedir(pDir);
    qsort(times, n, sizeof(times[0]), CompareMs);
    uint32_t* pRow = malloc((size_t)w * 4);
    uint32_t* pPixels = malloc((size_t)w * h * 4);
    for (size_t i = 0; i < n; ++i)
    {
        char szPath[4096];
        snprintf(szPath, sizeof(szPath), "%s/%lld.raw", pszFolder, times[i]);
        FILE* f = fopen(szPath, "rb");
        if (!f)
            continue;
        for (int y = 0; y < h; ++y)
        {
            fseek(f, ((long)(y0 + y) * nWidth + x0) * 4, SEEK_SET);
            if (fread(pRow, 4, w, f) != (size_t)w)
                memset(pRow, 0, (size_t)w * 4);
            memcpy(pPixels + (size_t)y * w, pRow, (size_t)w * 4);
        }
        fclose(f);
        /* The commonest colour by a majority vote, then the pixels that differ from it. */
        uint32_t nCandidate = 0;
        long nCount = 0;
        for (long k = 0; k < (long)w * h; ++k)
        {
            const uint32_t c = pPixels[k] & 0xFFFFFF;
            if (nCount == 0)
                nCandidate = c;
            nCount += c == nCandidate ? 1 : -1;
        }
        long nOther = 0;
        for (long k = 0; k < (long)w * h; ++k)
            nOther += (pPixels[k] & 0xFFFFFF) != nCandidate;
        if (nOther >= 20)
        {
            printf("%lld\n", times[i]);
            break;
        }
    }
    free(pRow);
    free(pPixels);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 5 && strcmp(argv[1], "watch") == 0)
        return Watch(atoll(argv[2]), atof(argv[3]), argv[4]);
    if (argc == 8 && strcmp(argv[1], "first") == 0)
        return First(argv[2], atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6]), atoi(argv[7]));
    fprintf(stderr, "usage: measure-frames watch START_NS SECONDS FOLDER | first FOLDER WIDTH X Y W H\n");
    return 2;
}
