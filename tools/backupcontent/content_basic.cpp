#include "tools/backupcontent/backup_content.h"

// A few files of an ordinary phone, so the program has something to list in every backup.
void AddBasicContent(TBackupBuilder& b) {
  b.AddFolder("HomeDomain", "Library");
  b.AddFolder("HomeDomain", "Library/Preferences");
  b.AddFile("HomeDomain", "Library/Preferences/com.example.sample.plist",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n<dict>\n\t<key>Greeting</key>\n\t<string>Hello from the sample backup</string>\n"
            "</dict>\n</plist>\n");
  b.AddFile("MediaDomain", "Media/Recordings/Sample.txt", "A text file of the sample backup.\n");
  b.AddFile("AppDomain-com.example.notes", "Documents/readme.txt", "Documents of an app of the sample backup.\n");
}
