// Runs with OPENSSL_MODULES pointing at an empty folder, so the provider that
// holds single DES cannot load: sealing must fail loudly, never yield "".
#include "encryption/mailDES.h"
#include "encryption/opensslProviders.h"
#include "public/constants.h"
#include "public/getUserAccountInfo.h"

#include <QtTest>

// Checks that a seal or open which cannot reach its cipher reports false through its status flag
// and hands back empty text, because the empty result alone could pass for a real value.
class TestDesWithoutLegacy : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("OPENSSL_MODULES"), "run through CTest");
        QVERIFY(!loadOpenSslProviders());
        // The settings key is set to full length, so the failures below come from the provider and
        // not from a missing key.
        defaultSettingKey = QStringLiteral("k3Y#9pQz");
    }

    void sealFailsWithStatus()
    {
        bool ok = true;
        QCOMPARE(mailDES().des_encrypt(QStringLiteral("password123"), defaultSettingKey, &ok), QString());
        QVERIFY(!ok);
        // Starts non-empty so that the check proves a failed call clears the buffer.
        QByteArray out("stale");
        QVERIFY(!mailDES::encryptBytes("password123", "k3Y#9pQz", out));
        QVERIFY(out.isEmpty());
    }

    void storedPasswordIsNotSilentlyEmpty()
    {
        bool ok = true;
        const QString stored = getUserAccountInfo::encryptSettingValue(QStringLiteral("password123"), &ok);
        QVERIFY(!ok);
        QVERIFY(stored.isEmpty());
        ok = true;
        QCOMPARE(getUserAccountInfo::decryptSettingValue(QStringLiteral("anznuLE2u9-jeRK-dvUgZA=="), &ok), QString());
        QVERIFY(!ok);
    }
};

QTEST_GUILESS_MAIN(TestDesWithoutLegacy)
#include "tst_desWithoutLegacy.moc"
