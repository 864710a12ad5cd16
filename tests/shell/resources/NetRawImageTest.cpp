// Raw images downloaded over http and https from a real server on loopback: the texture
// arrives in the widget, a failed answer is logged and leaves the widget alone, and a widget
// gone before the answer is left gone.
#include <gtest/gtest.h>

#include "engine/net/TestPeer.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Log.h"
#include "engine/ui/RawImage.h"
#include "shell/resources/ResourceManager.h"

namespace {

class NetRawImageTest : public gstest::NetPeerTest {
 protected:
  void SetUp() override {
    NetPeerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    rm = engine::GameObject::Create("GameManager")->AddComponent<ResourceManager>();
  }
  engine::RawImage* NewRaw() {
    return engine::GameObject::Create("Net")->AddComponent<engine::RawImage>();
  }
  ResourceManager* rm = nullptr;
};

TEST_F(NetRawImageTest, TexturesArriveOverHttpAndHttps) {
  for (bool tls : {false, true}) {
    engine::RawImage* raw = NewRaw();
    const std::string url = tls ? peer().https("/png") : peer().http("/png");
    rm->SetNetRawImage(raw, url);
    ASSERT_TRUE(gstest::StepUntil([&] { return raw->texture() != nullptr; })) << url;
    EXPECT_EQ(raw->texture()->width, 2);
    EXPECT_EQ(raw->texture()->height, 2);
    EXPECT_EQ(raw->texture()->GetName(), url);
  }
}

TEST_F(NetRawImageTest, FailuresAreLoggedAndLeaveTheWidgetAlone) {
  struct Case {
    std::string url;
    std::string logged;  // a fragment of the line
  } cases[] = {
      {peer().http("/status/404"), "HTTP/1.1 404 Not Found"},
      {"nosuch://127.0.0.1/x", "scheme"},  // a scheme the client does not speak
  };
  for (const Case& c : cases) {
    engine::LogCapture cap;
    engine::RawImage* raw = NewRaw();
    rm->SetNetRawImage(raw, c.url);
    EXPECT_TRUE(gstest::StepUntil([&] { return cap.Contains(c.logged); })) << c.url;
    EXPECT_EQ(raw->texture(), nullptr) << c.url;
  }
  // The widget may go while the answer is on its way.
  engine::RawImage* raw = NewRaw();
  rm->SetNetRawImage(raw, peer().http("/png"));
  engine::Object::Destroy(raw->gameObject());
  engine::RawImage* witness = NewRaw();
  rm->SetNetRawImage(witness, peer().http("/png"));
  EXPECT_TRUE(gstest::StepUntil([&] { return witness->texture() != nullptr; }));
}

}  // namespace
