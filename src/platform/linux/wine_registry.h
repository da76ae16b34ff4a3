#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace mondrivak::platform {

// The machine part of a Wine prefix's registry, read from its text file (`system.reg`): keys
// relative to HKEY_LOCAL_MACHINE, in the order the file lists them, and their values with their
// registry types. Read only.
class WineRegistry {
public:
    // Registry value types as Wine writes them.
    enum Type : quint32 {
        None = 0,
        String = 1,
        ExpandString = 2,
        Binary = 3,
        Dword = 4,
        MultiString = 7,
    };

    struct Value {
        QString name; // empty for the default value
        quint32 type = None;
        QByteArray data; // the value's bytes as the registry holds them (UTF-16LE for text)
    };

    // A missing or unreadable file, or one that is no regular file, gives an empty registry.
    static WineRegistry load(const QString& file);
    static WineRegistry parse(QByteArrayView text);

    bool hasKey(const QString& path) const;
    // Names of the direct subkeys, in the order of the file; a key that only deeper keys name
    // counts as well.
    QStringList subkeyNames(const QString& path) const;
    // A value of a string type as text: invalid UTF-16 becomes U+FFFD, trailing NULs go, and in
    // a multi-string each NUL between the strings becomes a line feed. Nothing is expanded.
    // Absent when the key or value is missing or the value is of another type.
    std::optional<QString> readText(const QString& path, const QString& valueName) const;

private:
    struct Key {
        QStringList parts;
        QList<Value> values;
    };

    const Key* findKey(const QString& path) const;

    QList<Key> m_keys;
};

// A Windows path of the prefix as a path of this system: "C:\..." becomes the prefix's drive_c,
// any other drive letter goes through the prefix's dosdevices links; text without a drive is
// returned unchanged.
QString wineToUnixPath(const QString& prefix, const QString& windowsPath);

} // namespace mondrivak::platform
