#include "tools/backupcontent/backup_content.h"
#include "tools/mediagen/camera_roll.h"

// The photo library: camera-roll photos and videos (existing and deleted), V2 thumbnails, the
// thumbnail caches and Photos.sqlite in the layout of the backup's system version.
void AddPhotoContent(TBackupBuilder& builder) {
  AddCameraRoll(builder, StandardCameraRollPlan(builder.ProductVersion()));
}
