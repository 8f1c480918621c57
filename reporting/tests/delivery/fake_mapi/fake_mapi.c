/* A stand-in mail client for the tests: a library that exports the three
 * Simple MAPI calls with the structures of the host ABI, written from the
 * interface alone. It appends what it receives to the file named by
 * FAKE_MAPI_LOG and answers with FAKE_MAPI_LOGON and FAKE_MAPI_SEND (default
 * 0). Like real mail programs it changes the current folder while it sends. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

typedef struct {
    uint32_t ulReserved, ulRecipClass;
    char *lpszName, *lpszAddress;
    uint32_t ulEIDSize;
    void *lpEntryID;
} RecipDesc;

typedef struct {
    uint32_t ulReserved, flFlags, nPosition;
    char *lpszPathName, *lpszFileName;
    void *lpFileType;
} FileDesc;

typedef struct {
    uint32_t ulReserved;
    char *lpszSubject, *lpszNoteText, *lpszMessageType, *lpszDateReceived, *lpszConversationID;
    uint32_t flFlags;
    RecipDesc *lpOriginator;
    uint32_t nRecipCount;
    RecipDesc *lpRecips;
    uint32_t nFileCount;
    FileDesc *lpFiles;
} Message;

static FILE *open_log(void) {
    const char *name = getenv("FAKE_MAPI_LOG");
    return name ? fopen(name, "ab") : NULL;
}

static uint32_t answer(const char *variable) {
    const char *value = getenv(variable);
    return value ? (uint32_t)strtoul(value, NULL, 10) : 0;
}

/* Line breaks, tabs and backslashes written as \r \n \t \\ so that one value stays on one line. */
static void put_text(FILE *f, const char *text) {
    if (!text) {
        fputs("(null)", f);
        return;
    }
    for (; *text; ++text) {
        switch (*text) {
        case '\r': fputs("\\r", f); break;
        case '\n': fputs("\\n", f); break;
        case '\t': fputs("\\t", f); break;
        case '\\': fputs("\\\\", f); break;
        default: fputc(*text, f);
        }
    }
}

uint32_t MAPILogon(uintptr_t ui, char *profile, char *password, uint32_t flags, uint32_t reserved, uintptr_t *session) {
    FILE *f = open_log();
    (void)profile; (void)password; (void)reserved;
    if (f) {
        fprintf(f, "LOGON\t%lu\t%u\n", (unsigned long)ui, flags);
        fclose(f);
    }
    *session = 0x5E55;
    return answer("FAKE_MAPI_LOGON");
}

uint32_t MAPILogoff(uintptr_t session, uintptr_t ui, uint32_t flags, uint32_t reserved) {
    FILE *f = open_log();
    (void)ui; (void)flags; (void)reserved;
    if (f) {
        fprintf(f, "LOGOFF\t%lx\n", (unsigned long)session);
        fclose(f);
    }
    return 0;
}

uint32_t MAPISendMail(uintptr_t session, uintptr_t ui, Message *m, uint32_t flags, uint32_t reserved) {
    FILE *f = open_log();
    uint32_t i;
    (void)ui; (void)reserved;
    if (f) {
        fprintf(f, "SEND\t%lx\t%u\nSUBJECT\t", (unsigned long)session, flags);
        put_text(f, m->lpszSubject);
        fputs("\nNOTE\t", f);
        put_text(f, m->lpszNoteText);
        fputc('\n', f);
        for (i = 0; i < m->nRecipCount; ++i) {
            fprintf(f, "RECIP\t%u\t", m->lpRecips[i].ulRecipClass);
            put_text(f, m->lpRecips[i].lpszName);
            fputc('\t', f);
            put_text(f, m->lpRecips[i].lpszAddress);
            fputc('\n', f);
        }
        fprintf(f, "FILES\t%u\t%s\n", m->nFileCount, m->lpFiles ? "table" : "none");
        for (i = 0; i < m->nFileCount; ++i) {
            fprintf(f, "FILE\t%x\t", m->lpFiles[i].nPosition);
            put_text(f, m->lpFiles[i].lpszPathName);
            fputc('\t', f);
            put_text(f, m->lpFiles[i].lpszFileName);
            fputc('\n', f);
        }
        fclose(f);
    }
    if (chdir("/") != 0) return 2;
    return answer("FAKE_MAPI_SEND");
}
