#pragma once
// Status codes of the drawing host's operations. 0 is success; 2 is the
// "not applicable" answer of explode for what cannot be exploded.

namespace host {

enum Status : int {
    eOk = 0,
    eFailed = 1,               // generic failure (also what an injected failure answers)
    eNotApplicable = 2,        // explode: the entity cannot be exploded
    eInvalidInput = 3,
    eNullObjectId = 4,
    eUnknownHandle = 5,        // no object with this id in its database
    eWasErased = 6,
    eWasOpenForWrite = 7,
    eWasOpenForRead = 8,
    eHadMultipleReaders = 9,   // upgrade refused: another reader holds the object
    eNotOpenForWrite = 10,
    eNotThatKindOfClass = 11,
    eKeyNotFound = 12,
    eDuplicateRecordName = 13,
    eAlreadyInDb = 14,
    eNotInDatabase = 15,
    eLockViolation = 16,       // the document lock could not be taken
    eDegenerateGeometry = 17,
    eNonPlanarEntity = 18,
    eInvalidIndex = 19,
    eNotImplemented = 20,      // projection or operation not offered for this class
    eGeneralModelingFailure = 21,
};

} // namespace host
