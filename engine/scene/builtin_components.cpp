// Registers the components of the engine's other subsystems with the scene registry, and the
// loaders of the asset types they use (sprites, animation controllers, audio clips). Field
// names follow the members they fill.
#include <filesystem>

#include "engine/anim/anim.h"
#include "engine/audio/audio.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "engine/spline/spline.h"
#include "engine/ui/ui.h"

namespace engine::physics {
// The macro is invoked inside engine::physics so that the bare name BodyType resolves. The
// enumerators are listed by hand, so this list has to be kept in step with the enum.
ENGINE_ENUM(BodyType, Dynamic, Kinematic, Static)
}  // namespace engine::physics

namespace engine::render {
ENGINE_ENUM(TextAlign, UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight,
            LowerLeft, LowerCenter, LowerRight)
}  // namespace engine::render

namespace engine::ui {
// FillMethod is nested in Image, so the class name stays in the argument even inside engine::ui.
ENGINE_ENUM(Image::FillMethod, None, Horizontal)
}  // namespace engine::ui

namespace engine::anim {
ENGINE_ENUM(Animator::UpdateMode, GameTime, UnscaledTime)
}  // namespace engine::anim

namespace engine::scene {

using namespace engine::ui;
using namespace engine::render;

namespace {

// ---- physics ----

void DescribeBody(FieldList<physics::Rigidbody2D>& f) {
    // Property takes a getter and a setter instead of a member pointer, so a value written here
    // goes through the body's own setter. The registered name need not match the accessors:
    // "bodyType" is backed by Type and SetType.
    f.Property("bodyType", &physics::Rigidbody2D::Type, &physics::Rigidbody2D::SetType);
    f.Property("mass", &physics::Rigidbody2D::Mass, &physics::Rigidbody2D::SetMass);
    f.Property("linearDrag", &physics::Rigidbody2D::LinearDrag,
               &physics::Rigidbody2D::SetLinearDrag);
    f.Property("angularDrag", &physics::Rigidbody2D::AngularDrag,
               &physics::Rigidbody2D::SetAngularDrag);
    f.Property("gravityScale", &physics::Rigidbody2D::GravityScale,
               &physics::Rigidbody2D::SetGravityScale);
    f.Property("freezeRotation", &physics::Rigidbody2D::FreezeRotation,
               &physics::Rigidbody2D::SetFreezeRotation);
}

// Adds the fields common to the colliders. It is a template because FieldList<BoxCollider2D> and
// FieldList<CircleCollider2D> are unrelated types, although both components share the Collider2D
// accessors named here. C must therefore derive from Collider2D.
template <typename C>
void DescribeCollider(FieldList<C>& f) {
    f.Property("isTrigger", &physics::Collider2D::IsTrigger, &physics::Collider2D::SetIsTrigger);
    f.Property("offset", &physics::Collider2D::Offset, &physics::Collider2D::SetOffset);
}

void DescribeBox(FieldList<physics::BoxCollider2D>& f) {
    // C is deduced as BoxCollider2D, which puts isTrigger and offset in the same list as size.
    DescribeCollider(f);
    f.Property("size", &physics::BoxCollider2D::Size, &physics::BoxCollider2D::SetSize);
}

void DescribeCircle(FieldList<physics::CircleCollider2D>& f) {
    DescribeCollider(f);
    f.Property("radius", &physics::CircleCollider2D::Radius, &physics::CircleCollider2D::SetRadius);
}

// ---- render ----

void DescribeSprite(FieldList<SpriteRenderer>& f) {
    // Field is given a pointer to the data member, with no accessor pair, so no setter of the
    // renderer is named for these values, unlike those of the rigid body.
    f.Field("sprite", &SpriteRenderer::sprite);
    f.Field("color", &SpriteRenderer::color);
    f.Field("sortingOrder", &SpriteRenderer::sortingOrder);
    f.Field("flipX", &SpriteRenderer::flipX);
    f.Field("flipY", &SpriteRenderer::flipY);
    f.Field("drawSize", &SpriteRenderer::drawSize);
    f.Field("spriteFolder", &SpriteRenderer::spriteFolder);
}

void DescribeMesh(FieldList<MeshRenderer>& f) {
    f.Field("vertices", &MeshRenderer::vertices);
    f.Field("uvs", &MeshRenderer::uvs);
    f.Field("triangles", &MeshRenderer::triangles);
    f.Field("sortingOrder", &MeshRenderer::sortingOrder);
    // The colour lives in the material, not in the renderer, so a pair of lambdas reaches through
    // sharedMaterial. That pointer must be set before either one runs. A write changes the
    // material object itself, so another renderer pointing at the same material gets the new
    // colour too.
    f.Property(
        "color", [](const MeshRenderer& m) { return m.sharedMaterial->color; },
        [](MeshRenderer& m, Color c) { m.sharedMaterial->color = c; });
}

void DescribeCamera(FieldList<Camera>& f) {
    f.Field("orthographicSize", &Camera::orthographicSize);
    f.Field("backgroundColor", &Camera::backgroundColor);
}

// ---- ui ----

void DescribeCanvas(FieldList<Canvas>& f) {
    f.Field("sortingOrder", &Canvas::sortingOrder);
    f.Field("scaleWithScreen", &Canvas::scaleWithScreen);
    f.Field("referenceResolution", &Canvas::referenceResolution);
    f.Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
}

void DescribeRect(FieldList<RectTransform>& f) {
    f.Field("anchorMin", &RectTransform::anchorMin);
    f.Field("anchorMax", &RectTransform::anchorMax);
    f.Field("pivot", &RectTransform::pivot);
    f.Field("sizeDelta", &RectTransform::sizeDelta);
}

// Counterpart of DescribeCollider for the UI: the member pointers belong to Graphic, so G has to
// be a class derived from it. DescribeImage and DescribeText call it before adding their own
// fields.
template <typename G>
void DescribeGraphic(FieldList<G>& f) {
    f.Field("color", &Graphic::color);
    f.Field("raycastTarget", &Graphic::raycastTarget);
}

void DescribeImage(FieldList<Image>& f) {
    DescribeGraphic(f);
    f.Field("sprite", &Image::sprite);
    f.Field("fillMethod", &Image::fillMethod);
    f.Field("fillAmount", &Image::fillAmount);
    f.Field("preserveAspect", &Image::preserveAspect);
}

void DescribeText(FieldList<Text>& f) {
    DescribeGraphic(f);
    f.Field("text", &Text::text);
    f.Field("font", &Text::font);
    f.Field("fontSize", &Text::fontSize);
    f.Field("alignment", &Text::alignment);
    f.Field("richText", &Text::richText);
    f.Field("wrap", &Text::wrap);
    f.Field("lineSpacing", &Text::lineSpacing);
    f.Field("fit", &Text::fit);
    f.Field("minFontScale", &Text::minFontScale);
}

void DescribeButton(FieldList<Button>& f) {
    f.Field("interactable", &Button::interactable);
    f.Field("normalColor", &Button::normalColor);
    f.Field("highlightedColor", &Button::highlightedColor);
    f.Field("pressedColor", &Button::pressedColor);
    f.Field("disabledColor", &Button::disabledColor);
}

void DescribeScroller(FieldList<SnapScroller>& f) {
    f.Field("content", &SnapScroller::content);
    f.Field("spacing", &SnapScroller::spacing);
    f.Field("decelerationRate", &SnapScroller::decelerationRate);
    f.Field("snapThreshold", &SnapScroller::snapThreshold);
    f.Field("snapSpeed", &SnapScroller::snapSpeed);
}

// ---- animation, splines, audio ----

void DescribeAnimator(FieldList<anim::Animator>& f) {
    using anim::Animator;
    // Lambdas replace the accessor pointers because the setter needs a condition: a null
    // controller is ignored and the animator keeps the one it has. A controller loader that fails
    // returns null, so passing that result here does not clear the current controller.
    f.Property(
        "controller", [](const Animator& a) { return a.GetController(); },
        [](Animator& a, std::shared_ptr<const anim::Controller> c) {
            if (c) a.SetController(std::move(c));
        });
    // This is a plain member next to the "controller" property. Its registration names no call to
    // SetController, so the two are separate entries.
    f.Field("ControllerPath", &Animator::ControllerPath);
    f.Property("updateMode", &Animator::GetUpdateMode, &Animator::SetUpdateMode);
    f.Property("speed", &Animator::Speed, &Animator::SetSpeed);
    f.Property("keepStateOnDisable", &Animator::KeepStateOnDisable,
               &Animator::SetKeepStateOnDisable);
}

void DescribeSpline(FieldList<spline::Spline>& f) {
    f.Field("Points", &spline::Spline::Points);
    f.Field("IsClosed", &spline::Spline::IsClosed);
}

void DescribeAudio(FieldList<audio::AudioSource>& f) {
    f.Property("clip", &audio::AudioSource::Clip, &audio::AudioSource::SetClip);
    f.Property("loop", &audio::AudioSource::Loop, &audio::AudioSource::SetLoop);
    f.Property("volume", &audio::AudioSource::Volume, &audio::AudioSource::SetVolume);
    f.Property("playOnCreate", &audio::AudioSource::PlayOnCreate,
               &audio::AudioSource::SetPlayOnCreate);
}

// Installs one loader per asset type. They share a contract: take a path, return a pointer, and on
// failure return null with a reason in error.
void RegisterLoaders() {
    // Sprites and controllers must exist as files of the content folder; their libraries then
    // load (and cache) them.
    RegisterAssetLoader<const Sprite>(
        "Sprite", [](Content& c, const std::string& path, std::string& error) -> SpritePtr {
            // An empty result means the path was not found. The resolved name serves just for this
            // test; the library is given the original path, which is also the key for Problem
            // below.
            if (c.ResolveResource(path).empty()) {
                error = "no such file";
                return nullptr;
            }
            SpritePtr sprite = SpriteLibrary::Get().Load(path);
            // Problem is asked after Load and its answer is copied whether or not the sprite is
            // null, so error holds whatever the library reports for this path.
            error = SpriteLibrary::Get().Problem(path);
            return sprite;
        });
    RegisterAssetLoader<const anim::Controller>(
        "Controller",
        [](Content& c, const std::string& path,
           std::string& error) -> std::shared_ptr<const anim::Controller> {
            // Unlike the sprite loader, this one keeps the resolved name, because LoadController
            // is given the file itself.
            std::string file = c.ResolveResource(path);
            if (file.empty()) {
                error = "no such file";
                return nullptr;
            }
            // A relative name is completed with the current working directory: "data/a" becomes
            // "/game/data/a" when the process runs in /game. A name that is already absolute keeps
            // its location.
            auto controller = anim::LoadController(std::filesystem::absolute(file).string());
            // The file was found above, so null at this point means its contents could not be
            // loaded, and the message differs from "no such file".
            if (!controller) error = "the controller file is broken";
            return controller;
        });
    // The Content argument is unnamed because it is not used. A clip may also come from a recipe,
    // so there is no file check first, and a null clip is the sole sign of failure.
    RegisterAssetLoader<const audio::AudioClip>(
        "AudioClip", [](Content&, const std::string& path, std::string& error) -> audio::ClipRef {
            audio::ClipRef clip = audio::AudioClips::Get(path);
            if (!clip) error = "no such clip or recipe";
            return clip;
        });
}

}  // namespace

void RegisterBuiltinComponents() {
    // The flag lives as long as the process and makes later calls return at once. It is set before
    // the work starts, so a nested call during registration also returns, and a registration that
    // throws is not retried. It is a plain bool without a lock, so the first call should not
    // overlap with another.
    static bool done = false;
    if (done) return;
    done = true;
    RegisterLoaders();
    ComponentRegistry& r = ComponentRegistry::Global();
    // The template argument picks the component class and the string is its registered name. The
    // describe function must take a FieldList of that same class, so a new component needs both a
    // matching function above and a line here.
    r.Register<physics::Rigidbody2D>("Rigidbody2D", DescribeBody);
    r.Register<physics::BoxCollider2D>("BoxCollider2D", DescribeBox);
    r.Register<physics::CircleCollider2D>("CircleCollider2D", DescribeCircle);
    r.Register<SpriteRenderer>("SpriteRenderer", DescribeSprite);
    r.Register<MeshRenderer>("MeshRenderer", DescribeMesh);
    r.Register<Camera>("Camera", DescribeCamera);
    r.Register<Canvas>("Canvas", DescribeCanvas);
    r.Register<RectTransform>("RectTransform", DescribeRect);
    r.Register<Image>("Image", DescribeImage);
    r.Register<Text>("Text", DescribeText);
    r.Register<Button>("Button", DescribeButton);
    // GraphicRaycaster and RectMask are registered without a describe function, so they add no
    // fields of their own here.
    r.Register<GraphicRaycaster>("GraphicRaycaster");
    r.Register<RectMask>("RectMask");
    r.Register<SnapScroller>("SnapScroller", DescribeScroller);
    r.Register<anim::Animator>("Animator", DescribeAnimator);
    r.Register<spline::Spline>("Spline", DescribeSpline);
    r.Register<audio::AudioSource>("AudioSource", DescribeAudio);
}

}  // namespace engine::scene
