/*
 * Maps each failure kind to the Korean sentence shown to the user, through one stateless switch.
 */
#include "UpdateFailure.h"

namespace nuvik {

const char* UserMessageFor(UpdateFailure failure) {
    switch (failure) {
        case UpdateFailure::PackageManaged:
            return "이 프로그램은 시스템 패키지로 설치되어 있으므로 패키지 관리자를 통해 "
                   "업데이트하십시오.";
        case UpdateFailure::Download:
            return "업데이트 파일을 내려받지 못했습니다.";
        case UpdateFailure::Damaged:
            return "업데이트 파일이 손상되었습니다.";
        case UpdateFailure::Unsafe:
            return "업데이트 파일에 안전하지 않은 항목이 있어 업데이트하지 못했습니다.";
        case UpdateFailure::ClientRunning:
            return "누리보를 종료하지 못해 업데이트하지 못했습니다.";
        case UpdateFailure::NotWritable:
            return "프로그램 폴더에 쓸 수 없어 업데이트하지 못했습니다.";
        case UpdateFailure::DiskFull:
            return "디스크 공간이 부족하여 업데이트하지 못했습니다.";
        case UpdateFailure::Busy:
            return "다른 업데이트가 진행 중이어서 업데이트하지 못했습니다.";
        case UpdateFailure::BadArguments:
            return "업데이트 정보가 올바르지 않아 업데이트하지 못했습니다.";
        case UpdateFailure::Internal:
            // Internal breaks out to the generic sentence after the switch, which also catches any
            // value outside the listed enumerators.
            break;
    }
    return "업데이트 중 오류가 발생하여 업데이트하지 못했습니다.";
}

}  // namespace nuvik
