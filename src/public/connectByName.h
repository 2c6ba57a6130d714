#pragma once
// Connections made by normalized signatures, for objects whose class this
// side does not include (a window from the factory, a pane that may not
// have the signal yet).

class QObject;

// Connects sender's signal to receiver's method when both exist; false, and
// nothing connected, when either is missing.
bool connectByName(QObject* sender, const char* signal, QObject* receiver, const char* method);
