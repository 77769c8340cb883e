# The texts that every package of the shell shows: the Debian package and launcher on Linux,
# the installer on Windows. The shell's own identity constants in context/product_identity.h say
# the same; tests/packaging checks that the two agree.
set(TARMEL_PACKAGE_NAME "tarmel-erp")
set(TARMEL_PACKAGE_TITLE "Tarmel ERP")
set(TARMEL_PACKAGE_MAKER "Tarmel GmbH")
set(TARMEL_PACKAGE_SUMMARY "Das ERP-System für Cannabis-Apotheken")
# Lines of at most 80 characters: the Debian package description keeps them as they are.
set(TARMEL_PACKAGE_LONG_DESCRIPTION
    "Tarmel ERP zeigt das gehostete ERP-System für Cannabis-Apotheken in einem
eigenen Fenster. Ein deutsches Menü führt zu den Bereichen des ERP, zum
Drucken und zum Abmelden; die Anmeldung bleibt über einen Neustart hinaus
erhalten, und das Symbol im Infobereich holt das Hauptfenster nach vorn.")
