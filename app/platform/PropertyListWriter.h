// Property lists written whole by a thread of their own, so the thread that changes one never waits on the
// disk: each change hands over the list's whole new state, the latest state of a file wins, and changes that
// come while a write is under way go into the next one. A state is kept in memory until it is on disk.
// Everything handed over is written before Qt's application object goes; without a thread, a state is
// written where it is handed over.
#pragma once

#include "resource/XPropertyListParser.h"

#include <QString>

#include <functional>

// Makes `root` the latest state of the list at `path` and returns at once; the writer writes it as
// WritePropertyListNode does (a failed write leaves the file as it was, and the state goes).
void WritePropertyListLater(const QString &path, XPlistPtr root);
// A copy of the latest state handed over for `path` that is not yet on disk; null when there is none.
XPlistPtr PendingPropertyList(const QString &path);
// Waits until every state handed over so far is written, or its write failed.
void FlushPropertyListWrites();
// For tests: `hook` runs on the writer before each write, given the path; an empty function stops it.
void SetPropertyListWriteHook(std::function<void(const QString &)> hook);
