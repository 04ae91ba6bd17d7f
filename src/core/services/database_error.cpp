#include "core/services/database_error.h"

QString DatabaseError::peopleText() const {
    if (m_nativeCode.isEmpty())
        return message(); // our own sentence, no statement in it
    // SQLite's primary result codes (the extended ones keep them in the low byte).
    switch (m_nativeCode.toInt() & 0xff) {
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return QStringLiteral("La base de datos está ocupada. Intente de nuevo en unos segundos.");
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        return QStringLiteral("La base de datos está dañada. Restaure un respaldo o llame al "
                              "soporte técnico; el detalle quedó en el registro.");
    case 13: // SQLITE_FULL
        return QStringLiteral("El disco está lleno: libere espacio y vuelva a intentarlo.");
    case 14: // SQLITE_CANTOPEN
        return QStringLiteral("No se pudo abrir la base de datos; el detalle quedó en el "
                              "registro.");
    default:
        return QStringLiteral("No se pudo leer o guardar en la base de datos; el detalle quedó "
                              "en el registro.");
    }
}
