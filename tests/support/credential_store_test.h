#pragma once

#include "platform/credentials.h"
#include "support/test_home.h"

namespace trelvik::test {

// A fresh home and an empty credential store, emptied again afterwards.
class CredentialStoreTest : public TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        platform::credential_store().remove();
    }
    void TearDown() override {
        platform::credential_store().remove();
        TestHome::TearDown();
    }
};

}  // namespace trelvik::test
