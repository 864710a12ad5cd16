---@meta
-- The script interface for Lua language servers, written from the type registry
-- by `gameshell --api-docs DIR` (`make api-docs`).
EmojiText = {}
LuaFramework = {}
VersionSpace = {}

--- A 2D vector or point
---@class Vector2
---@field x number
---@field y number
Vector2 = {}

--- A 3D vector, point or scale
---@class Vector3
---@field x number
---@field y number
---@field z number
Vector3 = {}

--- A 4D vector
---@class Vector4
---@field x number
---@field y number
---@field z number
---@field w number
Vector4 = {}

--- A colour, each channel 0..1 (layouts also take "#RRGGBB" or "#RRGGBBAA")
---@class Color
---@field r number
---@field g number
---@field b number
---@field a number
Color = {}

--- A rectangle: its corner (x, y) and its size
---@class Rect
---@field x number
---@field y number
---@field width number
---@field height number
Rect = {}

--- A rotation as a unit quaternion
---@class Quaternion
---@field x number
---@field y number
---@field z number
---@field w number
Quaternion = {}

--- Keyframe curves and timed events, loaded from a bundle
---@class AnimationClip : Asset
---@field length number # r — Seconds one cycle lasts
---@field loop boolean # rw — Whether the clip starts over at its end
AnimationClip = {}

--- Passes the events of its object's animation clips to one script callback
---@class AnimationEventCall : Component
---@field eventCall fun(text: string) # rw — Called with the argument of each clip event that names EventCall
AnimationEventCall = {}
--- The AnimationEventCall on go, added when absent
---@param go GameObject
---@return AnimationEventCall
function AnimationEventCall.Get(go) end
--- Sets the animator's trigger "click" and returns true while its first layer plays its state's first cycle; false otherwise
---@return boolean
function AnimationEventCall:StopAnim() end

--- Plays the states of a controller on its object and the objects below it
---@class Animator : Component
---@field controller AnimatorController # rw — The controller played; every layer starts in its default state (nil: none)
---@field speed number # rw — Multiplies the time every state advances by; not below 0
---@field layerCount integer # r — How many layers the controller has
Animator = {}
--- Switches a layer to the named state at a normalized time; false when the state is not there
---@param stateName string
---@param layer? integer # default: 0
---@param normalizedTime? number # default: 0
---@return boolean
function Animator:Play(stateName, layer, normalizedTime) end
--- Sets a trigger: it stays set until a transition waiting for it is taken
---@param name string
function Animator:SetTrigger(name) end
--- Clears a trigger no transition has used
---@param name string
function Animator:ResetTrigger(name) end
--- Sets a bool that transitions wait for
---@param name string
---@param value boolean
function Animator:SetBool(name, value) end
--- A bool's value (false when never set)
---@param name string
---@return boolean
function Animator:GetBool(name) end
--- Cycles played of the layer's state (1.5: half way through the second)
---@param layer? integer # default: 0
---@return number
function Animator:NormalizedTime(layer) end
--- The name of the layer's state ("" without one)
---@param layer? integer # default: 0
---@return string
function Animator:StateName(layer) end

--- Layers of animation states and the transitions between them, loaded from a bundle
---@class AnimatorController : Asset
AnimatorController = {}

--- Calls the native layer's services by name and hands its messages to a script callback
---@class AppSDK : Component
---@field sdk AppSDK # static, rw — The first AppSDK created (later ones stay inert); nil while none lives
---@field receivedSDKInitComplete boolean # static, rw — True once the native layer reported its services ready
---@field sdkCallBack fun(text1: string, text2: string) # rw — The scripts' handler of native messages, called with (name, data)
AppSDK = {}
--- Calls the native method funcName with (value1, value2) when value2 is given (value1 may then be nil), (value1) when only value1 is, else with nothing; a failure is a warning in the log, never an error
---@param funcName string
---@param value1? any # default: nil
---@param value2? any # default: nil
function AppSDK:CallSDK(funcName, value1, value2) end
--- Delivers a native message "name;data" (split at the first ";"): "SDKFunc;SDKInitComplete" sets receivedSDKInitComplete, other "SDKFunc" data is ignored, anything else reaches sdkCallBack(name, data) when one is set
---@param datastr string
function AppSDK:SDKCallBack(datastr) end

--- Facts of the device the game runs on
---@class AppUtil
---@field deviceModel string # static, r — The machine's model (its DMI product name where it has one)
---@field processorType string # static, r — The processor's name
---@field operatingSystem string # static, r — The operating system's name and version, with the kernel's
---@field screenWidth integer # static, r — The screen's width in pixels
---@field screenHeight integer # static, r — The screen's height in pixels
---@field wxScreenWidth integer # static, r — The screen's width in pixels (as screenWidth)
---@field wxScreenHeight integer # static, r — The screen's height in pixels (as screenHeight)
---@field deviceId string # static, r — The device id, "Na-and"; logged as "[deviceId] Na-and" on the first read
AppUtil = {}

--- The running application: its version and folders, frame rate and quitting
---@class Application
---@field logMessageReceived fun(text1: string, text2: string, value: integer) # static, rw — Called with (text, stackTrace, type) for each log line, on the main thread at the next frame; type 0 error, 2 warning, 3 info; lines it logs itself are not passed
---@field lowMemory fun() # static, rw — Called when the system reports that memory runs short
---@field version string # static, r — The application's version text
---@field productName string # static, r — The product's name
---@field dataPath string # static, r — The application folder (--app); its Resources/ holds the built-in resources
---@field persistentDataPath string # static, r — The writable folder that survives restarts (--data)
---@field streamingAssetsPath string # static, r — The packaged content: dataPath .. "/StreamingAssets"
---@field temporaryCachePath string # static, r — A cache folder: persistentDataPath .. "/cache"
---@field isMobilePlatform boolean # static, r — Always true: this player keeps its content the way phones do
---@field isEditor boolean # static, r — Always false: there is no editor
---@field isPlaying boolean # static, r — True until Quit was asked for
---@field platform integer # static, r — 0 Linux, 1 Android, 2 iPhone, 3 Windows, 4 macOS player
---@field internetReachability integer # static, r — 0 not reachable, 1 through the carrier's data network, 2 through a local network
---@field targetFrameRate integer # static, rw — Frames per second the loop paces to; -1 for the player's default of 60
---@field runInBackground boolean # static, rw — Whether the game asked to keep running while it is not in the foreground
Application = {}
--- Asks for the advertising identifier; callback gets (id, trackingEnabled, error) on the next frame (here: no identifier). False when callback is nil
---@param callback fun(text1: string, ok: boolean, text2: string)
---@return boolean
function Application.RequestAdvertisingIdentifierAsync(callback) end
--- Ends the frame loop after the current frame; components get OnApplicationQuit
function Application.Quit() end

--- Base of the assets: engine objects loaded out of bundles
---@class Asset : Object
Asset = {}

--- A loaded bundle of assets, as the resource manager holds it
---@class AssetBundle
---@field name string # r — The bundle's file name, lower case with its extension ("ui/login.ab")
---@field isLoaded boolean # r — False once the bundle was unloaded
AssetBundle = {}
--- Whether the bundle holds an asset of that name, of any kind
---@param assetName string
---@return boolean
function AssetBundle:Contains(assetName) end
--- The names of the assets in the bundle, in file order (a fresh list each call)
---@return string[]
function AssetBundle:GetAllAssetNames() end

--- A sound clip (WAV, Ogg Vorbis or MP3), decoded when first played
---@class AudioClip : Asset
---@field length number # r — Length in seconds
AudioClip = {}

--- Plays one audio clip, with its own volume, mute and loop
---@class AudioSource : Component
---@field clip AudioClip # rw — The clip played (nil: nothing); changing it stops the old one
---@field volume number # rw — Loudness 0..1, applied at once to a clip that plays
---@field mute boolean # rw — Silences it; the clip goes on advancing
---@field loop boolean # rw — Starts the clip again when it ends
---@field playOnAwake boolean # rw — Plays the clip whenever the source is enabled
---@field isPlaying boolean # r — Playing or waiting for its delay, and not paused
---@field time number # r — Seconds into the clip
AudioSource = {}
--- Starts the clip from its beginning, now
function AudioSource:Play() end
--- Starts the clip from its beginning after delay seconds
---@param delay number
function AudioSource:PlayDelayed(delay) end
--- Holds the clip where it is
function AudioSource:Pause() end
--- Goes on from where Pause held it
function AudioSource:UnPause() end
--- Stops the clip; the next Play starts it from the beginning
function AudioSource:Stop() end

--- What every event handler is told: whether a handler used the event, the selection
---@class BaseEventData
---@field used boolean # r — Whether a handler consumed the event
---@field selectedObject GameObject # r — The event system's selected object, or nil
BaseEventData = {}
--- Marks the event consumed, for the handlers after this one
function BaseEventData:Use() end

--- The base of the components that rework a graphic's mesh after it is built
---@class BaseMeshEffect : UIBehaviour
BaseMeshEffect = {}

--- How drawn pixels combine with what is under them
---@enum BlendMode
BlendMode = {
  Alpha = 0,
  Additive = 1,
}

--- A rectangle collider centred on its offset
---@class BoxCollider2D : Collider2D
---@field size Vector2 # rw — Width and height in the object's local units
BoxCollider2D = {}

--- Holds one reference on the bundle a scene object's content came from
---@class BundleObj : Component
---@field abName string # rw — The bundle name as the caller gave it, not resolved
---@field checkClone boolean # rw — True once awake, so a copy of the object takes a reference of its own
BundleObj = {}
--- The object's BundleObj (added when missing), now holding abName
---@param obj GameObject
---@param abName string
---@return BundleObj
function BundleObj.Add(obj, abName) end
--- Moves this object's reference to the named bundle (nothing when already held)
---@param name string
function BundleObj:SetABName(name) end

--- A selectable that raises onClick when clicked while interactable
---@class Button : Selectable
---@field onClick Button.ButtonClickedEvent # r — Raised when the button is clicked while interactable
Button = {}

--- The listeners a button calls when it is clicked
---@class Button.ButtonClickedEvent
---@field listenerCount integer # r — How many listeners the event holds
Button.ButtonClickedEvent = {}
--- Adds a function called on every raise, after those added before it
---@param listener fun()
function Button.ButtonClickedEvent:AddListener(listener) end
--- Removes the first listener added with this function (nothing when there is none)
---@param listener fun()
function Button.ButtonClickedEvent:RemoveListener(listener) end
--- Removes every listener
function Button.ButtonClickedEvent:RemoveAllListeners() end
--- Calls the listeners present now, in the order added, as the widget does
function Button.ButtonClickedEvent:Invoke() end

--- An orthographic 2D view that draws the sprites on the layers of its culling mask
---@class Camera : Component
---@field orthographicSize number # rw — Half the view's height, in world units
---@field depth number # rw — Cameras draw in ascending depth; the first clears the frame
---@field backgroundColor Color # rw — The colour the first camera clears the frame to
---@field cullingMask integer # rw — Bit n set: objects on layer n are drawn
---@field orthographic boolean # r — Always true: cameras are orthographic
---@field aspect number # r — The screen's width over its height
---@field pixelWidth integer # r — Width of the view in pixels (the screen's)
---@field pixelHeight integer # r — Height of the view in pixels (the screen's)
---@field main Camera # static, r — The enabled camera of lowest depth, nil when none is enabled
---@field allCameras Camera[] # static, r — The enabled cameras, in the order they were enabled
---@field onPreRender fun(camera: Camera) # static, rw — Called with each enabled camera, in drawing order, before a frame is built
---@field onPostRender fun(camera: Camera) # static, rw — Called with each enabled camera, in drawing order, after a frame was drawn
Camera = {}
--- A world point in screen pixels from the bottom-left; z is the distance in front
---@param world Vector3
---@return Vector3
function Camera:WorldToScreenPoint(world) end
--- A screen point (pixels, z the distance in front of the camera) in world space
---@param screen Vector3
---@return Vector3
function Camera:ScreenToWorldPoint(screen) end
--- A world point in the viewport, (0,0) bottom-left to (1,1) top-right
---@param world Vector3
---@return Vector3
function Camera:WorldToViewportPoint(world) end
--- A viewport point ((0,0) bottom-left to (1,1) top-right) in world space
---@param viewport Vector3
---@return Vector3
function Camera:ViewportToWorldPoint(viewport) end

--- The root of a tree of interface graphics; a root canvas covers the screen
---@class Canvas : UIBehaviour
---@field renderMode RenderMode # rw — Where the canvas draws
---@field worldCamera Camera # rw — The camera of a screen-space-camera canvas, for world and screen conversions
---@field planeDistance number # rw — Distance from its camera for a screen-space-camera canvas (stored; it draws flat)
---@field sortingLayerName string # rw — The sorting layer by name (unknown names are "Default")
---@field sortingLayerID integer # rw — The sorting layer by id (0: "Default")
---@field overrideSorting boolean # rw — A nested canvas that sorts on its own instead of drawing in its parent's batch
---@field sortingOrder integer # rw — The order within the sorting layer; higher draws in front
---@field scaleFactor number # rw — The scale from canvas units to screen pixels (nested canvases read the root's)
---@field referencePixelsPerUnit number # rw — A sprite with this many pixels per unit shows one pixel per canvas unit
---@field isRootCanvas boolean # r — Whether no enabled canvas is above this one
---@field rootCanvas Canvas # r — The top-most canvas above (or this one)
---@field willRenderCanvases fun() # static, rw — Called each frame just before the canvases are laid out and their meshes rebuilt
Canvas = {}

--- Alpha, interactability and raycast blocking for a whole subtree
---@class CanvasGroup : UIBehaviour
---@field alpha number # rw — Multiplies the alpha of every graphic below (groups multiply down the tree)
---@field interactable boolean # rw — When off, the selectables below cannot be interacted with
---@field blocksRaycasts boolean # rw — When off, pointer events pass through the graphics below
---@field ignoreParentGroups boolean # rw — Whether the groups above stop counting from here down
CanvasGroup = {}

--- Chooses a root canvas's scale factor from the screen size
---@class CanvasScaler : UIBehaviour
---@field uiScaleMode CanvasScaler.ScaleMode # rw — How the scale is picked
---@field scaleFactor number # rw — The scale of ConstantPixelSize
---@field referenceResolution Vector2 # rw — The screen size the layout was made for (ScaleWithScreenSize)
---@field screenMatchMode CanvasScaler.ScreenMatchMode # rw — How a screen of another shape is matched (ScaleWithScreenSize)
---@field matchWidthOrHeight number # rw — 0 follows the width, 1 the height, between them a blend in log space
---@field referencePixelsPerUnit number # rw — Handed to the canvas: the sprite pixels per unit that show one pixel per unit
---@field physicalDpi number # rw — The dpi the layout was made for (ConstantPhysicalSize)
CanvasScaler = {}
--- Applies the scale for the current screen to the root canvas on this object
function CanvasScaler:Handle() end

--- How a canvas scaler picks the scale: constant, from a reference resolution, or dpi
---@enum CanvasScaler.ScaleMode
CanvasScaler.ScaleMode = {
  ConstantPixelSize = 0,
  ScaleWithScreenSize = 1,
  ConstantPhysicalSize = 2,
}

--- How a screen of another shape than the reference resolution is matched
---@enum CanvasScaler.ScreenMatchMode
CanvasScaler.ScreenMatchMode = {
  MatchWidthOrHeight = 0,
  Expand = 1,
  Shrink = 2,
}

--- A circle collider centred on its offset, scaled by the larger of x and y scale
---@class CircleCollider2D : Collider2D
---@field radius number # rw — The radius in the object's local units
CircleCollider2D = {}

--- A 2D shape on a scene object that follows its transform and answers point queries
---@class Collider2D : Component
---@field offset Vector2 # rw — Where the shape sits in the object's local plane, from its origin
---@field bounds Rect # r — The world-space bounding rectangle (empty while not enabled on an active object)
Collider2D = {}
--- Whether the world point lies inside the shape
---@param worldPoint Vector2
---@return boolean
function Collider2D:OverlapPoint(worldPoint) end

--- Behaviour attached to a GameObject, with the engine lifecycle and its routines
---@class Component : Object
---@field gameObject GameObject # r — The GameObject this component is attached to
---@field transform Transform # r — The Transform of the component's GameObject
---@field enabled boolean # rw — A disabled component gets no Update and no OnEnable (a Transform stays enabled)
---@field isActiveAndEnabled boolean # r — Enabled and on an object active in the hierarchy (its OnEnable has run)
Component = {}

--- Sizes its own rectangle to the min or preferred size of the layout elements on it
---@class ContentSizeFitter : UIBehaviour
---@field horizontalFit ContentSizeFitter.FitMode # rw — The size it gives the width (Unconstrained leaves the width alone)
---@field verticalFit ContentSizeFitter.FitMode # rw — The size it gives the height (Unconstrained leaves the height alone)
ContentSizeFitter = {}
--- Fits the width now
function ContentSizeFitter:SetLayoutHorizontal() end
--- Fits the height now
function ContentSizeFitter:SetLayoutVertical() end

--- What size a content size fitter gives its rectangle along one axis
---@enum ContentSizeFitter.FitMode
ContentSizeFitter.FitMode = {
  Unconstrained = 0,
  MinSize = 1,
  PreferredSize = 2,
}

--- Types a string into the text widget on its object, one character per interval
---@class CountText : Component
---@field Content string # w — Starts typing this string; with interval 0 shows it at once and calls endCall(true)
---@field minCountShowAll integer # rw — How far typing must be before ShowAll completes it
---@field interval number # rw — Seconds of real time between two typing steps; 0 shows strings at once
---@field endCall fun(ok: boolean) # rw — Told when typing ends: true when shown whole, false when typed to the end
CountText = {}
--- The CountText on go, added when absent
---@param go GameObject
---@return CountText
function CountText.Get(go) end
--- Stops typing and empties the widget; forgets endCall
function CountText:Clear() end
--- Shows the whole string and calls endCall(true); false when not typing, true and nothing else while fewer than minCountShowAll characters are typed
---@return boolean
function CountText:ShowAll() end

--- The log, as scripts write to it
---@class Debug
Debug = {}
--- Writes an info line
---@param text string
function Debug.Log(text) end
--- Writes a warning line
---@param text string
function Debug.LogWarning(text) end
--- Writes an error line
---@param text string
function Debug.LogError(text) end

--- Text with inline icons, emojis, buttons, links and styled texts
---@class EmojiText.EmojiText : IText
---@field onClickEvent fun(text: string) # static, rw — Told the tag's code when a button or link is clicked
---@field spriteLoad fun(text: string, image: Image) # static, rw — Loads an icon's sprite: (icon path, image widget)
---@field text string # w — Sets the marked-up text; its tags are placed after the next layout
EmojiText.EmojiText = {}
--- Forgets both callbacks and every pooled overlay; parked objects stay
function EmojiText.EmojiText.ClearStaticCache() end
--- s without markup tags (other than t...), line breaks and spaces
---@param s string
---@return string
function EmojiText.EmojiText.GetText(s) end
--- Places an emoji object for the tag (from the cache or a template load)
---@param tag EmojiText.TagData
function EmojiText.EmojiText:CreateEmoji(tag) end
--- Places a styled text object for the tag (from the cache or a template load)
---@param tag EmojiText.TagData
function EmojiText.EmojiText:CreateText(tag) end

--- One parsed inline tag and where the layout put it
---@class EmojiText.TagData
---@field Type EmojiText.TagType # rw — The tag's kind
---@field name string # rw — Icon: the sprite name; emoji, button, text: the template name
---@field code string # rw — Button, hyperlink: the click code; text: the string shown
---@field Length integer # rw — Visible characters the tag takes in the laid-out text
---@field StartPosition Vector3 # rw — Where the overlay goes, from the widget's lower-left corner
---@field Width number # rw — Overlay width
---@field Height number # rw — Overlay height
---@field fontSize integer # rw — Text kind: the text object's font size; 0 or less keeps the template's
EmojiText.TagData = {}
--- An empty tag of no kind
---@return EmojiText.TagData
function EmojiText.TagData.New() end

--- The kinds of inline tag
---@enum EmojiText.TagType
EmojiText.TagType = {
  icon = 1,
  emoji = 2,
  button = 3,
  hyperlink = 4,
  text = 5,
}

--- Script callbacks for pointer input on a widget: click, press, long press, hover, drag
---@class EventListener : Component
---@field allowScale boolean # rw — Whether a press shrinks the object to 0.9 of its first-frame scale and back
EventListener = {}
--- The object's EventListener, added when missing; nil for nil
---@param go GameObject
---@return EventListener
function EventListener.Get(go) end
--- Adds a click callback f(go)
---@param callback function
function EventListener:AddOnClickEvent(callback) end
--- Clears the clearable parameter bindings, then makes f(go) the only click callback
---@param callback function
function EventListener:SetOnClickEvent(callback) end
--- Removes the last occurrence of a click callback; nil removes them all
---@param callback function
function EventListener:RemoveOnClickEvent(callback) end
--- Binds one more parameter (a table, by reference) to f(go, parameter), called per parameter on every click; cantCleared bindings survive the set operations
---@param callback function
---@param parameter any
---@param cantCleared? boolean # default: false
---@overload fun(callback: function, parameter: any, cantCleared?: boolean)
function EventListener:AddOnClickParameterEvent(callback, parameter, cantCleared) end
--- Empties the click callbacks and the clearable bindings, then binds the table parameter to f
---@param callback function
---@param parameter any
---@overload fun(callback: function, parameter: any)
function EventListener:SetOnClickParameterEvent(callback, parameter) end
--- Unbinds the first binding of f to this very table with the same cantCleared
---@param callback function
---@param parameter any
---@param cantCleared? boolean # default: false
---@overload fun(callback: function, parameter: any, cantCleared?: boolean)
function EventListener:RemoveOnClickParameterEvent(callback, parameter, cantCleared) end
--- Adds f(go, pressed): true on press, false on release
---@param callback function
function EventListener:AddOnPressEvent(callback) end
--- Makes f(go, pressed) the only press callback
---@param callback function
function EventListener:SetOnPressEvent(callback) end
--- Removes the last occurrence of a press callback; nil removes them all
---@param callback function
function EventListener:RemoveOnPressEvent(callback) end
--- Adds f(go), raised when the pointer enters the object
---@param callback function
function EventListener:AddMouseEnterEvent(callback) end
--- Makes f(go) the only pointer-enter callback
---@param callback function
function EventListener:SetMouseEnterEvent(callback) end
--- Removes the last occurrence of a pointer-enter callback; nil removes them all
---@param callback function
function EventListener:RemoveMouseEnterEvent(callback) end
--- Adds f(go), raised when the pointer leaves the object
---@param callback function
function EventListener:AddMouseExitEvent(callback) end
--- Makes f(go) the only pointer-exit callback
---@param callback function
function EventListener:SetMouseExitEvent(callback) end
--- Removes the last occurrence of a pointer-exit callback; nil removes them all
---@param callback function
function EventListener:RemoveMouseExitEvent(callback) end
--- Adds f(go, delta, under) for each drag step (under: the object under the pointer)
---@param callback function
function EventListener:AddOnDragEvent(callback) end
--- Makes f(go, delta, under) the only drag-step callback
---@param callback function
function EventListener:SetOnDragEvent(callback) end
--- Removes the last occurrence of a drag-step callback; nil removes them all
---@param callback function
function EventListener:RemoveOnDragEvent(callback) end
--- Adds f(go, delta), raised when a drag begins on the object
---@param callback function
function EventListener:AddOnDragBeginEvent(callback) end
--- Makes f(go, delta) the only drag-begin callback
---@param callback function
function EventListener:SetOnDragBeginEvent(callback) end
--- Removes the last occurrence of a drag-begin callback; nil removes them all
---@param callback function
function EventListener:RemoveOnDragBeginEvent(callback) end
--- Adds f(go, delta), raised when the drag ends
---@param callback function
function EventListener:AddOnDragEndEvent(callback) end
--- Makes f(go, delta) the only drag-end callback
---@param callback function
function EventListener:SetOnDragEndEvent(callback) end
--- Removes the last occurrence of a drag-end callback; nil removes them all
---@param callback function
function EventListener:RemoveOnDragEndEvent(callback) end
--- Sets the hold time to second, then adds the long-press callback f(go)
---@param callback function
---@param second? number # default: 0.5
function EventListener:AddKeepPress(callback, second) end
--- Makes f(go) the only long-press callback, fired after holding second seconds
---@param callback function
---@param second? number # default: 0.5
function EventListener:SetKeepPress(callback, second) end
--- Turns the long press off (hold time 0) and removes f; nil removes every one
---@param callback function
function EventListener:RemoveKeepPress(callback) end
--- Adds f(isOn) to the value-changed event of the object's toggle, when it has one
---@param callback function
function EventListener:AddToggleEvent(callback) end
--- Makes f(isOn) the only listener of the object's toggle, when it has one
---@param callback function
function EventListener:SetToggleEvent(callback) end
--- Adds f(value) to the value-changed event of the object's slider, when it has one
---@param callback function
function EventListener:AddSliderEvent(callback) end
--- Makes f(value) the only listener of the object's slider, when it has one
---@param callback function
function EventListener:SetSliderEvent(callback) end
--- Adds f(text) to the value-changed event of the object's input field, when it has one
---@param callback function
function EventListener:AddInputEvent(callback) end
--- Makes f(text) the only listener of the object's input field, when it has one
---@param callback function
function EventListener:SetInputEvent(callback) end
--- Handles a click as the event system does (eventData is not looked at)
---@param eventData? any # default: nil
function EventListener:OnPointerClick(eventData) end
--- Handles a press as the event system does (eventData is not looked at)
---@param eventData? any # default: nil
function EventListener:OnPointerDown(eventData) end
--- Handles a release as the event system does (eventData is not looked at)
---@param eventData? any # default: nil
function EventListener:OnPointerUp(eventData) end
--- Adds f(go), raised whenever the listener becomes enabled
---@param callback function
function EventListener:AddOnEnableEvent(callback) end
--- Makes f(go) the only enable callback
---@param callback function
function EventListener:SetOnEnableEvent(callback) end
--- Removes the last occurrence of an enable callback; nil removes them all
---@param callback function
function EventListener:RemoveOnEnableEvent(callback) end

--- Turns pointer input into events on interface objects and keeps the selection
---@class EventSystem : UIBehaviour
---@field pixelDragThreshold integer # rw — How far (pixels at 160 dpi) a press must move before it becomes a drag
---@field current EventSystem # static, r — The most recently enabled event system, or nil
---@field currentSelectedGameObject GameObject # r — The selected object, or nil
---@field alreadySelecting boolean # r — Whether a selection change is running (a new one is refused meanwhile)
EventSystem = {}
--- Deselects the old object and selects go (nil clears the selection)
---@param go GameObject
function EventSystem:SetSelectedGameObject(go) end
--- Whether the pointer (-1 the mouse, 0 and up a finger) is over an interface object
---@param pointerId? integer # default: -1
---@return boolean
function EventSystem:IsPointerOverGameObject(pointerId) end

--- Whether text is drawn bold, italic, both or neither
---@enum FontStyle
FontStyle = {
  Normal = 0,
  Bold = 1,
  Italic = 2,
  BoldAndItalic = 3,
}

--- A scene object: a name, an active flag, a layer, a Transform and its components
---@class GameObject : Object
---@field name string # rw — The object's name
---@field activeSelf boolean # r — The object's own active flag, whatever its parents' are
---@field activeInHierarchy boolean # r — Active itself and every parent up to the root
---@field layer integer # rw — The layer (0-31) that cameras' culling masks select
---@field transform Transform # r — The object's Transform (a RectTransform once one took its place)
GameObject = {}
--- Creates an active object at the root of the active scene
---@param name? string # default: "New Game Object"
---@return GameObject
function GameObject.New(name) end
--- The first active object with this name in the loaded scenes ("/": a path from a root)
---@param name string
---@return GameObject
function GameObject.Find(name) end
--- Switches the object on or off; components get OnEnable or OnDisable as it changes
---@param active boolean
function GameObject:SetActive(active) end
--- Adds a component by registered type name; nil and an error line when there is none
---@param typeName string
---@return Component
function GameObject:AddComponent(typeName) end
--- The first component of the type or a subtype, nil when there is none
---@param typeName string
---@return Component
function GameObject:GetComponent(typeName) end
--- Components of the type on this object and below it, inactive objects only if asked
---@param typeName string
---@param includeInactive? boolean # default: false
---@return Component[]
function GameObject:GetComponentsInChildren(typeName, includeInactive) end

--- Static helpers for scene objects: sprite sizes, world positions, activity, fading
---@class GameUtil
GameUtil = {}
--- The sprite's bounds (width, height) in world units; (0, 0) without a sprite
---@param sprite Sprite
---@return Vector2
function GameUtil.GetSpriteSize(sprite) end
--- Sets the object's world position
---@param go GameObject
---@param x number
---@param y number
---@param z number
---@overload fun(go: GameObject, x: number, y: number)
function GameUtil.SetPosition(go, x, y, z) end
--- Adds to the object's world position
---@param go GameObject
---@param x number
---@param y number
---@param z number
function GameUtil.AddPosition(go, x, y, z) end
--- The pixel size of the sprite of the object's SpriteRenderer times the object's world scale; (0, 0) when the object, the renderer or the sprite is missing
---@param go GameObject
---@return Vector2
function GameUtil.GetSpritePixelSize(go) end
--- The object's own active state before the call (false for a missing object); the state changes only when it differs
---@param go GameObject
---@param active boolean
---@return boolean
function GameUtil.SetGameObjectActive(go, active) end
--- Sets the alpha of the object's CanvasGroup, adding one when there is none
---@param transform Transform
---@param value number
function GameUtil.SetTransformAlpha(transform, value) end

--- The base of the visible interface components: a mesh in a colour and a material
---@class Graphic : UIBehaviour
---@field color Color # rw — The colour the mesh is tinted with
---@field material Material # rw — The material it draws with; nil draws with the default one
---@field raycastTarget boolean # rw — Whether pointer events can hit this graphic
---@field maskable boolean # rw — Whether the masks above clip this graphic
---@field canvas Canvas # r — The enclosing canvas, or nil
Graphic = {}
--- Draws with a new material of the named shader ("": the default material)
---@param shader string
function Graphic:SetMaterialByShader(shader) end
--- Marks the layout, the mesh and the material changed
function Graphic:SetAllDirty() end
--- Rebuilds the mesh at the next update
function Graphic:SetVerticesDirty() end
--- Marks the material changed (materials are read as the graphic draws)
function Graphic:SetMaterialDirty() end
--- Queues the layout of the groups above for the next layout pass
function Graphic:SetLayoutDirty() end
--- The pixel-aligned rect the mesh covers in local space
---@return Rect
function Graphic:GetPixelAdjustedRect() end

--- Lets pointer events hit the graphics of the canvas it is on
---@class GraphicRaycaster : UIBehaviour
---@field ignoreReversedGraphics boolean # rw — Whether graphics seen from behind (rotated away) are skipped
GraphicRaycaster = {}

--- Lays its children out in a grid of equal cells, filled from a chosen corner
---@class GridLayoutGroup : LayoutGroup
---@field cellSize Vector2 # rw — The size of every cell, in canvas units
---@field spacing Vector2 # rw — The gaps between columns (x) and rows (y)
---@field startCorner GridLayoutGroup.Corner # rw — The corner the first child goes in
---@field startAxis GridLayoutGroup.Axis # rw — Whether rows or columns are filled first
---@field constraint GridLayoutGroup.Constraint # rw — Whether the column or row count is fixed or follows from the room there is
---@field constraintCount integer # rw — The fixed number of columns or rows (at least 1)
GridLayoutGroup = {}

--- Whether a grid fills rows (Horizontal) or columns (Vertical) first
---@enum GridLayoutGroup.Axis
GridLayoutGroup.Axis = {
  Horizontal = 0,
  Vertical = 1,
}

--- Whether a grid fixes its column or row count or fits as many as there is room for
---@enum GridLayoutGroup.Constraint
GridLayoutGroup.Constraint = {
  Flexible = 0,
  FixedColumnCount = 1,
  FixedRowCount = 2,
}

--- The corner a grid starts filling from
---@enum GridLayoutGroup.Corner
GridLayoutGroup.Corner = {
  UpperLeft = 0,
  UpperRight = 1,
  LowerLeft = 2,
  LowerRight = 3,
}

--- Lays its children out left to right
---@class HorizontalLayoutGroup : HorizontalOrVerticalLayoutGroup
HorizontalLayoutGroup = {}

--- Lays children one after another along an axis, sized by the room there is
---@class HorizontalOrVerticalLayoutGroup : LayoutGroup
---@field spacing number # rw — The gap between neighbouring children, in canvas units
---@field childForceExpandWidth boolean # rw — Children count as flexible in width (at least 1) to fill the room left over
---@field childForceExpandHeight boolean # rw — Children count as flexible in height (at least 1) to fill the room left over
---@field childControlWidth boolean # rw — The group sets its children's widths; otherwise only places them
---@field childControlHeight boolean # rw — The group sets its children's heights; otherwise only places them
---@field childScaleWidth boolean # rw — Children's widths are taken times their x scale
---@field childScaleHeight boolean # rw — Children's heights are taken times their y scale
HorizontalOrVerticalLayoutGroup = {}

--- Whether lines too wide for the rectangle wrap or run past it
---@enum HorizontalWrapMode
HorizontalWrapMode = {
  Wrap = 0,
  Overflow = 1,
}

--- The layouts' image widget: a resource path for the scripts and mask clipping
---@class IImage : Image
---@field textPath string # rw — The resource path the scripts load the picture from
IImage = {}

--- A named handle on a part of a UI layout for the scripts to find
---@class ILabel : Component
---@field Type LabelType # r — The kind of part the label hands out
---@field String string # r — The label's name
---@field Value Object # r — The object's component of the label's kind (nil when missing), or the object itself
ILabel = {}

--- The layouts' raw image widget: a resource path and a placement per language
---@class IRawImage : RawImage
---@field textPath string # rw — The resource path the scripts load the texture from
---@field isNativeSize boolean # rw — A native-size wish the scripts read; the widget itself does not act on it
---@field rawSize IRawImage.RawSize[] # rw — Placements per display language; the current language's is applied at creation
IRawImage = {}

--- Where a raw image sits and how big it is for one display language
---@class IRawImage.RawSize
---@field lang LuaFramework.Language # rw — The display language the placement is for
---@field rect Rect # rw — Anchored position (x, y) and size (width, height)
IRawImage.RawSize = {}
--- A placement for no particular language
---@return IRawImage.RawSize
function IRawImage.RawSize.New() end

--- Gives a UI object one look per integer status; writing status applies that look
---@class IStatus : Component
---@field contents string[] # rw — Statuses of Text: the strings shown
---@field setText fun(text1: Text, text2: string) # static, rw — When set, Text statuses are shown by calling it with (text widget, string)
---@field onStatusChanged fun(gameObject: GameObject, value1: integer, value2: integer) # rw — Called with (object, old status, new status) after each applied change
---@field status integer # rw — The current status; writing another valid one applies its look
---@field Uitype UIType # rw — The kind of switching; changing it applies nothing
---@field Sprites Sprite[] # rw — The sprite statuses
---@field Length integer # r — How many statuses the list of the current kind holds
IStatus = {}
--- Appends a scene object status (SceneObject only)
---@param go GameObject
---@overload fun(sprite: Sprite)
---@overload fun(texture: Texture2D)
---@overload fun(color: Color)
---@overload fun(s: string)
function IStatus:AddItem(go) end
--- Grays (true) or restores (false) the subtree at t
---@param t Transform
---@param enable boolean
function IStatus:SetGrayImage(t, enable) end

--- The layouts' text widget: a text key, letter spacing, bold and mask clipping
---@class IText : Text
---@field setText fun(iText: IText, text: string) # static, rw — Where the scripts keep their text-setting function; this class never calls it
---@field textKey string # rw — The key the scripts look the displayed text up by
IText = {}

--- A number and a string set in a UI layout for the scripts to read
---@class IValue : Component
---@field Number integer # r — The number set in the layout
---@field String string # r — The string set in the layout
IValue = {}

--- A graphic showing a sprite, stretched, nine-sliced or partly filled
---@class Image : Graphic
---@field sprite Sprite # rw — The sprite shown; without one the image draws its colour over the rect
---@field overrideSprite Sprite # rw — Shown instead of sprite while set
---@field type Image.Type # rw — How the sprite is drawn
---@field preserveAspect boolean # rw — Whether the sprite keeps its aspect ratio inside the rect
---@field fillCenter boolean # rw — Whether a Sliced image draws its middle part
---@field fillMethod Image.FillMethod # rw — How a Filled image grows
---@field fillAmount number # rw — How much of a Filled image is drawn, clamped to 0..1
---@field fillOrigin integer # rw — Where a Filled image starts (Horizontal: 0 left, 1 right; Vertical: 0 bottom, 1 top)
---@field fillClockwise boolean # rw — Whether a radial fill grows clockwise
---@field alphaHitTestMinimumThreshold number # rw — Hits on texels below this alpha are ignored (0: the whole rect hits)
---@field pixelsPerUnit number # r — The sprite's pixels per unit over the canvas's reference pixels per unit
Image = {}
--- Resizes the rectangle to the sprite's size in canvas units
function Image:SetNativeSize() end

--- How a Filled image grows: along an axis, or around a corner, an edge or the centre
---@enum Image.FillMethod
Image.FillMethod = {
  Horizontal = 0,
  Vertical = 1,
  Radial90 = 2,
  Radial180 = 3,
  Radial360 = 4,
}

--- How an image draws its sprite: stretched, nine-sliced, tiled or partly filled
---@enum Image.Type
Image.Type = {
  Simple = 0,
  Sliced = 1,
  Tiled = 2,
  Filled = 3,
}

--- Pointer, touch and key state after this frame's events
---@class Input
---@field mousePosition Vector3 # static, r — The pointer in screen pixels from the bottom-left (z is 0); follows the first finger
---@field touchCount integer # static, r — Fingers down, and those lifted this frame
Input = {}
--- The finger at index (0..touchCount-1, in the order they went down); an error otherwise
---@param index integer
---@return Touch
function Input.GetTouch(index) end
--- Whether the button (0 left, 1 right, 2 middle) is held
---@param button integer
---@return boolean
function Input.GetMouseButton(button) end
--- Whether the button (0 left, 1 right, 2 middle) went down this frame
---@param button integer
---@return boolean
function Input.GetMouseButtonDown(button) end
--- Whether the button (0 left, 1 right, 2 middle) went up this frame
---@param button integer
---@return boolean
function Input.GetMouseButtonUp(button) end
--- Whether the key (by name: "Return", "Escape", "A"...) is held
---@param key string
---@return boolean
function Input.GetKey(key) end
--- Whether the key went down this frame
---@param key string
---@return boolean
function Input.GetKeyDown(key) end
--- Whether the key went up this frame
---@param key string
---@return boolean
function Input.GetKeyUp(key) end

--- A text entry: a click focuses it, and while focused it takes the typed text and keys
---@class InputField : Selectable
---@field onValidateInput fun(text1: string, value: integer, text2: string): string # rw — Called with (text, charIndex, addedChar) for each typed character the content type lets in; returns the character to add, or "" to leave it out
---@field textComponent Text # rw — The Text that shows what was typed
---@field placeholder Graphic # rw — The graphic shown while the text is empty
---@field characterLimit integer # rw — The most characters (code points) the text may hold; 0: no limit
---@field contentType InputField.ContentType # rw — Which characters typing may add
---@field lineType InputField.LineType # rw — Whether Return ends the edit or types a new line
---@field readOnly boolean # rw — When set, typing and Backspace change nothing
---@field asteriskChar string # rw — What a password field shows for each character
---@field text string # rw — The text; setting it cuts it to characterLimit and raises onValueChanged on a change
---@field isFocused boolean # r — Whether the field is taking typed text now
---@field caretPosition integer # r — The caret position in characters (typing inserts at the end)
---@field onValueChanged InputField.OnChangeEvent # r — Raised with the text when it changes
---@field onEndEdit InputField.SubmitEvent # r — Raised with the text when an edit of the focused field ends
InputField = {}
--- Focuses the field (when active) so it takes typed text
function InputField:ActivateInputField() end
--- Ends the edit, raising onEndEdit with the text when the field was focused
function InputField:DeactivateInputField() end
--- Sets the text (cut to characterLimit) without raising onValueChanged
---@param value string
function InputField:SetTextWithoutNotify(value) end

--- What may be typed: Standard takes anything, the others filter characters as typed
---@enum InputField.ContentType
InputField.ContentType = {
  Standard = 0,
  Autocorrected = 1,
  IntegerNumber = 2,
  DecimalNumber = 3,
  Alphanumeric = 4,
  Name = 5,
  EmailAddress = 6,
  Password = 7,
  Pin = 8,
  Custom = 9,
}

--- Whether Return ends the edit (SingleLine, MultiLineSubmit) or types a new line
---@enum InputField.LineType
InputField.LineType = {
  SingleLine = 0,
  MultiLineSubmit = 1,
  MultiLineNewline = 2,
}

--- The listeners an input field calls with its text when it changes
---@class InputField.OnChangeEvent
---@field listenerCount integer # r — How many listeners the event holds
InputField.OnChangeEvent = {}
--- Adds a function called on every raise, after those added before it
---@param listener fun(text: string)
function InputField.OnChangeEvent:AddListener(listener) end
--- Removes the first listener added with this function (nothing when there is none)
---@param listener fun(text: string)
function InputField.OnChangeEvent:RemoveListener(listener) end
--- Removes every listener
function InputField.OnChangeEvent:RemoveAllListeners() end
--- Calls the listeners present now, in the order added, as the widget does
---@param text string
function InputField.OnChangeEvent:Invoke(text) end

--- The listeners an input field calls with its text when an edit ends
---@class InputField.SubmitEvent
---@field listenerCount integer # r — How many listeners the event holds
InputField.SubmitEvent = {}
--- Adds a function called on every raise, after those added before it
---@param listener fun(text: string)
function InputField.SubmitEvent:AddListener(listener) end
--- Removes the first listener added with this function (nothing when there is none)
---@param listener fun(text: string)
function InputField.SubmitEvent:RemoveListener(listener) end
--- Removes every listener
function InputField.SubmitEvent:RemoveAllListeners() end
--- Calls the listeners present now, in the order added, as the widget does
---@param text string
function InputField.SubmitEvent:Invoke(text) end

--- Fills a laid-out content with script-filled items, one a frame while the last shows; starts at any index and fills back to 0; items are reused, never destroyed
---@class ItemListHelper : Component
---@field DataCount integer # w — Sets the number of entries
---@field maxCreateCountOnStart integer # rw — Items made at once when a list starts at index 0
---@field maxRefreshCountOnFrame integer # rw — Items re-filled per frame by a refresh
---@field justCreateInsideViewOnStart boolean # rw — Make the next item only while the last one made still shows
ItemListHelper = {}
--- The ItemListHelper on go, added when absent
---@param go GameObject
---@return ItemListHelper
function ItemListHelper.Get(go) end
--- Starts from index 0 when nothing shows or the view was scrolled; otherwise refills what shows for count entries
---@param count integer
---@param setItem? fun(gameObject: GameObject, value: integer) # default: nil
---@param endcall? fun() # default: nil
---@param clearItem? fun(gameObject: GameObject) # default: nil
function ItemListHelper:StartCreate(count, setItem, endcall, clearItem) end
--- Starts the list at a 0-based index; above 0 it then fills back toward 0
---@param index integer
---@param count integer
---@param setItem? fun(gameObject: GameObject, value: integer) # default: nil
---@param endcall? fun() # default: nil
---@param clearItem? fun(gameObject: GameObject) # default: nil
function ItemListHelper:StartCreateByIndex(index, count, setItem, endcall, clearItem) end
--- Re-fills the items that show over the next frames (tCount replaces the count)
---@param tCount? integer # default: -1
function ItemListHelper:Refresh(tCount) end
--- Hides every item and forgets the callbacks
function ItemListHelper:Clear() end

--- Which part of the labelled object an ILabel hands out
---@enum LabelType
LabelType = {
  None = 0,
  Go = 1,
  Transform = 2,
  Text = 3,
  Image = 4,
  RawImage = 5,
  Button = 6,
  Animator = 7,
  Status = 8,
  Toggle = 9,
  InputField = 10,
}

--- Overrides the sizes its object reports to its layout parent (below 0: not set)
---@class LayoutElement : UIBehaviour
---@field ignoreLayout boolean # rw — Takes the object out of its parent's layout altogether
---@field minWidth number # rw — The width the layout gives the object at least (below 0: not set)
---@field minHeight number # rw — The height the layout gives the object at least (below 0: not set)
---@field preferredWidth number # rw — The width the object gets when there is room (below 0: not set)
---@field preferredHeight number # rw — The height the object gets when there is room (below 0: not set)
---@field flexibleWidth number # rw — The object's share of the width left over (below 0: not set)
---@field flexibleHeight number # rw — The object's share of the height left over (below 0: not set)
---@field layoutPriority integer # rw — Among the layout elements on the object, the highest priority setting a size wins
LayoutElement = {}

--- The base of the layout groups: places its active children inside its padded rect
---@class LayoutGroup : UIBehaviour
---@field padding RectOffset # rw — Insets of the children's area; after changing it in place call SetLayoutDirty
---@field childAlignment TextAnchor # rw — Where the children's block sits when it does not fill the group
---@field minWidth number # r — The least width the children need, from the last layout pass
---@field preferredWidth number # r — The width the children would like, from the last layout pass
---@field flexibleWidth number # r — The children's flexible width, from the last layout pass
---@field minHeight number # r — The least height the children need, from the last layout pass
---@field preferredHeight number # r — The height the children would like, from the last layout pass
---@field flexibleHeight number # r — The children's flexible height, from the last layout pass
LayoutGroup = {}
--- Queues this group's layout for the next layout pass
function LayoutGroup:SetLayoutDirty() end
--- Gathers the children and works out the widths they need, now
function LayoutGroup:CalculateLayoutInputHorizontal() end
--- Works out the heights the children need, now
function LayoutGroup:CalculateLayoutInputVertical() end
--- Places and sizes the children along the width, now
function LayoutGroup:SetLayoutHorizontal() end
--- Places and sizes the children along the height, now
function LayoutGroup:SetLayoutVertical() end

--- A polyline drawn as a band in the scene, in the cameras' draw order
---@class LineRenderer : SortedRenderer
---@field positions Vector3[] # rw — The points, in the world or in the object's space (useWorldSpace)
---@field startWidth number # rw — The band's width at the first point, in world units
---@field endWidth number # rw — The band's width at the last point, in world units
---@field startColor Color # rw — The colour at the first point
---@field endColor Color # rw — The colour at the last point
---@field useWorldSpace boolean # rw — Points are world positions (true) or positions in the object's space (false)
---@field loop boolean # rw — Joins the last point back to the first
---@field positionCount integer # rw — How many points there are; new ones are at the origin
LineRenderer = {}
--- The point at index (from 0)
---@param index integer
---@return Vector3
function LineRenderer:GetPosition(index) end
--- Moves the point at index (from 0)
---@param index integer
---@param position Vector3
function LineRenderer:SetPosition(index, position) end
--- Replaces every point
---@param positions Vector3[]
function LineRenderer:SetPositions(positions) end

--- A long grid of equal cells in a scroll view; only the visible lines' cells live, recycled as they scroll (1-based indices)
---@class LoopScrollHelper : Component
---@field m_Padding RectOffset # rw — Space between the content's border and the cells: left, right, top, bottom
---@field m_CellSize Vector2 # rw — A cell's width and height
---@field m_Space Vector2 # rw — The gap between neighbouring cells, across and down
---@field m_CacheCount integer # rw — Kept for the scripts; the list does not use it
LoopScrollHelper = {}
--- The LoopScrollHelper on go, added when absent
---@param go GameObject
---@return LoopScrollHelper
function LoopScrollHelper.Get(go) end
--- Stores _setItem (cell, index), takes the content's first child as the template the first time, and works the grid out from the viewport
---@param _setItem? fun(gameObject: GameObject, value: integer) # default: nil
function LoopScrollHelper:Init(_setItem) end
--- Lays the list out for count entries; the same count only refreshes the cells
---@param count integer
---@param _setItem? fun(gameObject: GameObject, value: integer) # default: nil
---@param startIndex? integer # default: 1
function LoopScrollHelper:UpdateCount(count, _setItem, startIndex) end
--- Calls the fill callback again for every cell in use
function LoopScrollHelper:Refresh() end
--- Scrolls to the start of the list
function LoopScrollHelper:ResetPosition() end
--- Forgets every cell, spare, the callback and the template; the objects stay
function LoopScrollHelper:Clear() end

--- Looks entries of a configuration file up by key without parsing the rest
---@class LuaConfigReader
LuaConfigReader = {}
--- A reader over the file's bytes; raises an error when they are not such a file
---@param buffer string
---@return LuaConfigReader
function LuaConfigReader.New(buffer) end
--- The entry's text for a string or number key, or "" when the key is absent
---@param key any
---@return string
function LuaConfigReader:GetData(key) end
--- Frees the bytes and empties the index; later look-ups find nothing
function LuaConfigReader:Dispose() end

--- Builds a configuration file: an index of keys, then the entry texts back to back
---@class LuaConfigWriter
LuaConfigWriter = {}
--- An empty writer
---@return LuaConfigWriter
function LuaConfigWriter.New() end
--- Appends one entry under a string or number key; other keys are logged and dropped
---@param key any
---@param tableStr string
function LuaConfigWriter:AddData(key, tableStr) end
--- Writes the file atomically, making its folders; the writer can go on afterwards
---@param path string
function LuaConfigWriter:SaveToFile(path) end
--- Frees the buffers; any later use of the writer raises an error
function LuaConfigWriter:Dispose() end

--- Constants and start-up values the shell and the scripts read
---@class LuaFramework.AppConst
---@field language LuaFramework.Language # static, rw — The current language; selects language-specific bundles
---@field VersionInfo VersionSpace.VersionConfig # static, rw — The loaded version record
---@field ResVerName string # static, rw — The resource version folder the data folder ends in, such as "v1"
---@field DebugMode boolean # static, rw — Development mode: loose scripts, bundles neither counted nor released
---@field StreamAssetsMode boolean # static, rw — Read by the content path rules
---@field LuaConfigPath string # static, r — Path pattern of the script configuration files
---@field AppName string # static, r — Application short name; names the data folder
---@field LuaTempDir string # static, r — Script folder name
---@field AppPrefix string # static, r — Application prefix: the short name and "_"
---@field ExtName string # static, r — Extension of bundle files
---@field AssetDir string # static, r — Name of the folder of content packaged with the application
---@field MD5FileNameKey string # static, r — Prefix mixed into content file-name hashing, a build setting
---@field RootUrl string # static, rw — Base URL of the update service
---@field UserId string # static, rw — The player's id, kept by the scripts
---@field SocketPort integer # static, rw — Game server port; set by the scripts before connecting
---@field SocketAddress string # static, rw — Game server host; set by the scripts before connecting
---@field worldid integer # static, rw — The game world, kept by the scripts
---@field BattleEditModel boolean # static, rw — Battle editing switch, kept by the scripts
---@field ResEncryption boolean # static, rw — Default for the version record's resEncryption
---@field GameAssetPaths string[] # static, r — Source folders of the game's content, in order
---@field platform string # static, rw — Platform description sent with update requests
---@field clientType string # static, rw — Client kind: first part of the version channel and name of the packaged archive
---@field lanBase table<string, LuaFramework.Language> # static, r — Fallback language, by language name, for languages without bundles of their own
---@field FrameworkRoot string # static, r — The application data folder followed by "/LuaFramework"
LuaFramework.AppConst = {}

--- The base of the managers built on the registry, with the other managers at hand
---@class LuaFramework.Base : Component
LuaFramework.Base = {}

--- A game-server message, built field by field or read back in the server's layout
---@class LuaFramework.ByteBuffer
LuaFramework.ByteBuffer = {}
--- A buffer reading the given bytes, or an empty one for writing when none are given
---@param data? any # default: nil
---@return LuaFramework.ByteBuffer
function LuaFramework.ByteBuffer.New(data) end
--- Releases the bytes; any later call raises an error
function LuaFramework.ByteBuffer:Close() end
--- Appends one byte
---@param v integer
function LuaFramework.ByteBuffer:WriteByte(v) end
--- Appends a 32-bit integer, big-endian
---@param v integer
function LuaFramework.ByteBuffer:WriteInt(v) end
--- Appends a 16-bit integer, little-endian
---@param v integer
function LuaFramework.ByteBuffer:WriteShort(v) end
--- Appends a 64-bit integer, little-endian
---@param v integer
function LuaFramework.ByteBuffer:WriteLong(v) end
--- Appends a 32-bit float, big-endian
---@param v number
function LuaFramework.ByteBuffer:WriteFloat(v) end
--- Appends a 64-bit float, big-endian
---@param v number
function LuaFramework.ByteBuffer:WriteDouble(v) end
--- Appends a 16-bit little-endian byte count, then the UTF-8 bytes
---@param utf8 string
function LuaFramework.ByteBuffer:WriteString(utf8) end
--- Appends a 32-bit big-endian byte count, then the bytes
---@param bytes string
function LuaFramework.ByteBuffer:WriteBytes(bytes) end
--- Appends a byte string exactly as WriteBytes does
---@param byteString string
function LuaFramework.ByteBuffer:WriteBuffer(byteString) end
--- Reads one byte
---@return integer
function LuaFramework.ByteBuffer:ReadByte() end
--- Reads a 32-bit integer, little-endian as the server sends it
---@return integer
function LuaFramework.ByteBuffer:ReadInt() end
--- Reads a 16-bit integer, little-endian
---@return integer
function LuaFramework.ByteBuffer:ReadShort() end
--- Reads a 64-bit integer, little-endian
---@return integer
function LuaFramework.ByteBuffer:ReadLong() end
--- Reads a 32-bit float, big-endian
---@return number
function LuaFramework.ByteBuffer:ReadFloat() end
--- Reads a 64-bit float, big-endian
---@return number
function LuaFramework.ByteBuffer:ReadDouble() end
--- Reads a string written by WriteString
---@return string
function LuaFramework.ByteBuffer:ReadString() end
--- Reads a byte array written by WriteBytes
---@return string
function LuaFramework.ByteBuffer:ReadBytes() end
--- Reads a byte array written by WriteBytes, as a byte string
---@return string
function LuaFramework.ByteBuffer:ReadBuffer() end
--- Everything written so far, as a new array
---@return string
function LuaFramework.ByteBuffer:ToBytes() end
--- Checks the buffer is in write mode; writes already went to memory
function LuaFramework.ByteBuffer:Flush() end
--- Calls Network.OnSocket(code, buffer) with a buffer reading data, as the game connection does for each message
---@param code integer
---@param data string
function LuaFramework.ByteBuffer.Deliver(code, data) end

--- Starts the game: version control, bundles, Lua bundles, then the scripts
---@class LuaFramework.GameManager : LuaFramework.Manager
---@field luaBundleReady boolean # rw — True once the second group of Lua bundles is loaded
LuaFramework.GameManager = {}
--- Loads the scene "Restart", which reboots the whole system
function LuaFramework.GameManager:Restart() end
--- Removes the version controller and loads the remaining Lua bundles
function LuaFramework.GameManager:DestroyUIStartUp() end

--- A display language; its name is also the folder of its bundles
---@enum LuaFramework.Language
LuaFramework.Language = {
  none = -1,
  cn = 0,
  tcn = 1,
  en = 2,
  vn = 3,
  jap = 4,
}

--- How a player logs in
---@enum LuaFramework.LoginType
LuaFramework.LoginType = {
  Editer = 0,
  Tourist = 1,
  Phone = 2,
  Wechat = 3,
  Facebook = 4,
  Apple = 5,
  Google = 6,
}

--- An interface object's optional canvas group and a switch for its particle effects
---@class LuaFramework.LuaBehaviour : Component
---@field canvasGroup Component # r — The canvas group this component added, nil when it added none
---@field ParticleSystemEnable boolean # w — false switches the particle effects under the object off, true back on
LuaFramework.LuaBehaviour = {}
--- The object's LuaBehaviour (added when missing), adding a canvas group when asked
---@param go GameObject
---@param addCanvasGroup? boolean # default: false
---@return LuaFramework.LuaBehaviour
function LuaFramework.LuaBehaviour.AddBehaviour(go, addCanvasGroup) end

--- Static helpers for the scripts: the managers, and relaying outside data to a function
---@class LuaFramework.LuaHelper
LuaFramework.LuaHelper = {}
--- The game manager
---@return LuaFramework.GameManager
function LuaFramework.LuaHelper.GetGameManager() end
--- The resource manager (ResourceManager.main)
---@return ResourceManager
function LuaFramework.LuaHelper.GetResManager() end
--- The network manager
---@return LuaFramework.NetworkManager
function LuaFramework.LuaHelper.GetNetManager() end
--- The sound manager (SoundManager.main)
---@return SoundManager
function LuaFramework.LuaHelper.GetSoundManager() end
--- Calls func with the byte string (when a function is given), then logs its length
---@param data string
---@param func function
function LuaFramework.LuaHelper.OnCallLuaFunc(data, func) end
--- Logs the JSON text and its length, then calls func with it (when given)
---@param data string
---@param func function
function LuaFramework.LuaHelper.OnJsonCallFunc(data, func) end
--- A new empty list of scene objects
---@return GameObject[]
function LuaFramework.LuaHelper.GetGameObjectsByPressPosition() end

--- The base of the managers on the manager host object
---@class LuaFramework.Manager : LuaFramework.Base
LuaFramework.Manager = {}

--- The game server connection and HTTP requests for the scripts
---@class LuaFramework.NetworkManager : LuaFramework.Manager
LuaFramework.NetworkManager = {}
--- Connects to the game server at AppConst.SocketAddress and SocketPort
function LuaFramework.NetworkManager:SendConnect() end
--- Sends the bytes of a write-mode buffer as one binary message
---@param buffer LuaFramework.ByteBuffer
function LuaFramework.NetworkManager:SendMessage(buffer) end
--- Closes the connection
function LuaFramework.NetworkManager:Close() end
--- The same as Close
function LuaFramework.NetworkManager:ManualDisconnect() end
--- Closes the connection, then calls the script function Network.Unload({})
function LuaFramework.NetworkManager:Unload() end
--- Calls the script function Network.<func> with the given arguments as one array
---@param func string
---@param a1? any # default: nil
---@param a2? any # default: nil
---@param a3? any # default: nil
---@param a4? any # default: nil
function LuaFramework.NetworkManager.CallMethod(func, a1, a2, a3, a4) end
--- Posts data as a form; callback gets the response text, or nothing on failure
---@param url string
---@param data table<string, string>
---@param callback? fun(text: string) # default: nil
function LuaFramework.NetworkManager:POSTHttp(url, data, callback) end
--- Posts a table of strings as a form; callback gets the response text or nothing
---@param url string
---@param data table<string, string>
---@param callback? fun(text: string) # default: nil
function LuaFramework.NetworkManager:LuaPOSTHttp(url, data, callback) end
--- HTTP GET; callback gets the body as a byte array, or nothing on failure
---@param url string
---@param callback? fun(bytes: string) # default: nil
function LuaFramework.NetworkManager:GetHttp(url, callback) end
--- HTTP GET; func gets the body as a byte string, or no argument on failure
---@param url string
---@param func? function # default: nil
function LuaFramework.NetworkManager:LuaGetHttp(url, func) end

--- Content folders, hashed file names, the resource byte transform, files and time
---@class LuaFramework.Util
---@field DataPath string # static, r — The writable data folder of this resource version, created on every read
---@field DataPathNoVer string # static, r — The writable data folder without the resource version part
---@field GetVersionConfigPath string # static, r — Where the data folder keeps the version record
---@field NetAvailable boolean # static, r — Whether the device has a network connection
---@field IsWifi boolean # static, r — Whether the network connection is a local (Wi-Fi) one
LuaFramework.Util = {}
--- An instance for scripts that want one; every member is static
---@return LuaFramework.Util
function LuaFramework.Util.New() end
--- Calls the script function module.func(p1, p2, p3); nothing without a script host
---@param module string
---@param func string
---@param p1? any # default: nil
---@param p2? any # default: nil
---@param p3? any # default: nil
function LuaFramework.Util.CallMethod(module, func, p1, p2, p3) end
--- Unloads unused assets; with gc, collects the script machine first and trims the heap
---@param gc boolean
function LuaFramework.Util.ClearMemory(gc) end
--- Ends the application
function LuaFramework.Util.Quit() end
--- The data folder as a file URL
---@return string
function LuaFramework.Util.GetRelativePath() end
--- The packaged-content folder
---@return string
function LuaFramework.Util.AppContentPath() end
--- MD5 of the bytes as 32 lowercase hex digits
---@param source string
---@return string
function LuaFramework.Util.md5(source) end
--- The stored name of a content file: MD5 of the file-name key and name, plus ".ab"
---@param name string
---@return string
function LuaFramework.Util.md5FileName(name) end
--- MD5 of a file's content; raises an error when it cannot be read
---@param path string
---@return string
function LuaFramework.Util.md5file(path) end
--- MD5 of a file's content, or "" when no file is at path
---@param path string
---@return string
function LuaFramework.Util.LuaMd5File(path) end
--- The bytes scrambled (or unscrambled: it is its own inverse) with the resource key
---@param bytes string
---@return string
function LuaFramework.Util.EncryptionOrDecryption(bytes) end
--- Creates the folder and its parents when missing
---@param dir string
function LuaFramework.Util.CreateDirectory(dir) end
--- Calls callback once with the file's bytes, or with nothing when no file is at path
---@param path string
---@param callback? fun(text: string) # default: nil
function LuaFramework.Util.OpenFile(path, callback) end
--- Writes the bytes as the whole file, so a kill leaves the old or the new content
---@param path string
---@param bytes string
function LuaFramework.Util.SaveFile(path, bytes) end
--- The file as UTF-8 text, a leading byte-order mark dropped
---@param path string
---@return string
function LuaFramework.Util.GetFileText(path) end
--- Nothing to clean on this platform; safe to call
function LuaFramework.Util.CleanAllFileCache() end
--- Milliseconds since 1970-01-01 UTC
---@return integer
function LuaFramework.Util.GetTime() end
--- Seconds since the previous call; 0 on the first call and after ClearIntervelTime
---@return number
function LuaFramework.Util.GetIntervelTime() end
--- Restarts GetIntervelTime so its next call gives 0
function LuaFramework.Util.ClearIntervelTime() end
--- A size text such as "1.5KB" or "0.5MB/1MB"; pro -1 for no progress part
---@param size integer
---@param pro integer
---@return string
function LuaFramework.Util.GetSizeStr(size, pro) end
--- Replaces every point of the object's line renderer; nothing without one
---@param go GameObject
---@param points Vector3[]
function LuaFramework.Util.SetLineRenderPositions(go, points) end
--- Moves one point (from 0) of the object's line renderer; nothing without one
---@param go GameObject
---@param index integer
---@param x number
---@param y number
---@param z number
function LuaFramework.Util.SetLineRenderPosition(go, index, x, y, z) end
--- Sets the simulation speed of every active particle system at or below the object
---@param go GameObject
---@param speed number
function LuaFramework.Util.SetParticleSystemSpeed(go, speed) end
--- Multiplies the speed of every active particle system and animator at or below the object
---@param go GameObject
---@param multiple number
function LuaFramework.Util.SetEffectSpeed(go, multiple) end
--- Plays the particle system on the transform's object with the systems below it
---@param transform Transform
function LuaFramework.Util.PlayParticleSystem(transform) end
--- Stops the particle system on the transform's object with the systems below it
---@param transform Transform
function LuaFramework.Util.StopParticleSystem(transform) end
--- Sets the system's looping and stop action (0 none, 1 disable, 2 destroy, 3 callback)
---@param transform Transform
---@param loop boolean
---@param saction integer
function LuaFramework.Util.SetParticleSystem(transform, loop, saction) end
--- Puts the text on the clipboard, then calls callback once with no argument
---@param text string
---@param callback? fun() # default: nil
function LuaFramework.Util.CopyTextToClipboard(text, callback) end
--- Calls callback once with the clipboard's text; nothing without a callback
---@param callback? fun(text: string) # default: nil
function LuaFramework.Util.GetClipboardData(callback) end
--- Opens the application's store page (market://details?id=appPkg) and logs it
---@param appPkg string
---@param marketPkg string
function LuaFramework.Util.CallAndroidMarket(appPkg, marketPkg) end
--- A mini-program host's quit; does nothing here and never calls back
---@param complete? fun(text: string) # default: nil
---@param success? fun(text: string) # default: nil
---@param fail? fun(text: string) # default: nil
function LuaFramework.Util.QuitMiniProgram(complete, success, fail) end
--- A mini-program host's modal dialog; does nothing here and never calls back
---@param option? any # default: nil
---@param complete? fun(text: string) # default: nil
function LuaFramework.Util.ShowModel(option, complete) end
--- A mini-program host's settings query; does nothing here and never calls back
---@param withSubscriptions? boolean # default: false
---@param complete? fun(text: string) # default: nil
function LuaFramework.Util.GetSetting(withSubscriptions, complete) end
--- A mini-program host's subscription request; does nothing here and never calls back
---@param msgId? any # default: nil
---@param complete? fun(text: string) # default: nil
function LuaFramework.Util.RequestSubscribeMessage(msgId, complete) end
--- A mini-program host's privacy prompt hook; does nothing here and never calls back
---@param callback? fun(text: string) # default: nil
function LuaFramework.Util.OnNeedPrivacyAuthorization(callback) end
--- A mini-program host's privacy answer; does nothing here
---@param eventString? any # default: nil
function LuaFramework.Util.PrivacyAuthorizeResolve(eventString) end
--- A mini-program host's privacy query; does nothing here and never calls back
---@param complete? fun(ok: boolean, text: string) # default: nil
function LuaFramework.Util.GetPrivacySetting(complete) end
--- A mini-program host's privacy contract page; does nothing here and never calls back
---@param complete? fun(ok: boolean, text: string) # default: nil
function LuaFramework.Util.OpenPrivacyContract(complete) end
--- A mini-program host's privacy authorization; does nothing here and never calls back
---@param complete? fun(ok: boolean, text: string) # default: nil
function LuaFramework.Util.RequirePrivacyAuthorize(complete) end
--- child's box in root's local space; the empty rectangle when child is no UI rect
---@param root Transform
---@param child Transform
---@return Rect
function LuaFramework.Util.CalculateRelativeRect(root, child) end
--- Whether the boxes of t1 and t2, both taken in root's space, overlap (touching counts)
---@param root Transform
---@param t1 Transform
---@param t2 Transform
---@return boolean
function LuaFramework.Util.UIIntersect(root, t1, t2) end
--- A world position seen by worldCamera, as a point in rect's local plane (z 0)
---@param rect RectTransform
---@param worldPosition Vector3
---@param worldCamera Camera
---@param uiCamera Camera
---@return Vector3
function LuaFramework.Util.CalWorldPositionToLocalRect(rect, worldPosition, worldCamera, uiCamera) end
--- rect's position on the screen, as a point in target's local plane (z 0)
---@param rect RectTransform
---@param target RectTransform
---@param rectCamera Camera
---@param targetCamera Camera
---@return Vector3
function LuaFramework.Util.RectPositionToLocalRect(rect, target, rectCamera, targetCamera) end
--- The nearest canvas at or above the transform, or nil
---@param t Transform
---@return Canvas
function LuaFramework.Util.GetRootCanvas(t) end
--- The descendant at the slash-separated path of child names, or nil
---@param go GameObject
---@param path string
---@return GameObject
---@overload fun(transform: Transform, path: string): GameObject
function LuaFramework.Util.Child(go, path) end
--- The object at path from the object's parent (a sibling or below one), or nil
---@param go GameObject
---@param path string
---@return GameObject
---@overload fun(transform: Transform, path: string): GameObject
function LuaFramework.Util.Peer(go, path) end
--- A copy of the object made under the same parent
---@param go GameObject
---@return GameObject
function LuaFramework.Util.Clone(go) end
--- Destroys every child's object, last child first, at the end of the frame
---@param transform Transform
function LuaFramework.Util.ClearChild(transform) end
--- Whether the object has a 2D box or circle collider
---@param go GameObject
---@return boolean
function LuaFramework.Util.CheckComponent(go) end
--- The root object survives scene loads
---@param go GameObject
function LuaFramework.Util.SetDontDestroyOnLoad(go) end
--- Sets the named layer on the object and its active descendants; unknown names raise
---@param go GameObject
---@param layerName string
function LuaFramework.Util.SetObjectLayer(go, layerName) end
--- Gives the object and its active descendants the target's layer
---@param go GameObject
---@param target GameObject
function LuaFramework.Util.CopyLayer(go, target) end
--- An info line, written only when the version record's openReporter is on
---@param text string
function LuaFramework.Util.Log(text) end
--- A warning line
---@param text string
function LuaFramework.Util.LogWarning(text) end
--- An error line
---@param text string
function LuaFramework.Util.LogError(text) end
--- The text with every space replaced by a no-break space (U+00A0)
---@param text string
---@return string
function LuaFramework.Util.NonBreakingSpace(text) end
--- The length of the text in UTF-8 bytes
---@param text string
---@return integer
function LuaFramework.Util.GetByteLength(text) end
--- The character at index (from 0) as a string; "" for nil or ""; raises outside
---@param text any
---@param index integer
---@return string
function LuaFramework.Util.GetCharAt(text, index) end
--- A uniformly drawn integer with n <= result < m (n when m <= n)
---@param n integer
---@param m integer
---@return integer
function LuaFramework.Util.RandomInt(n, m) end
--- A uniformly drawn number with n <= result <= m
---@param n number
---@param m number
---@return number
function LuaFramework.Util.RandomFloat(n, m) end

--- Binds a script table to its object and forwards enable, disable and destroy to it
---@class LuaObject : Component
---@field luaclass any # rw — The bound script table
LuaObject = {}
--- The object's LuaObject bound to the table (added when missing)
---@param obj GameObject
---@param luaclass any
---@return LuaObject
function LuaObject.Bind(obj, luaclass) end
--- Unbinds without running a hook and destroys the object's LuaObject
---@param obj GameObject
function LuaObject.RemoveBind(obj) end
--- Calls luaclass[func](luaclass, data) when the table has such a field
---@param func string
---@param data? any # default: nil
function LuaObject:CallLua(func, data) end

--- Clips the maskable graphics below it to its rectangle and its sprite's alpha shape
---@class Mask : UIBehaviour
---@field showMaskGraphic boolean # rw — Whether the mask's own graphic is drawn
---@field graphic Graphic # r — The graphic on the mask's object, or nil
Mask = {}
--- Whether the mask clips: enabled, active and with a graphic on its object
---@return boolean
function Mask:MaskEnabled() end

--- What a graphic draws with: a shader
---@class Material
---@field name string # rw — A name for the material
---@field shader Shader # rw — The shader it draws with
Material = {}
--- A material drawing with the shader
---@param shader Shader
---@return Material
---@overload fun(shaderName: string): Material
function Material.New(shader) end

--- A mark on a widget that scripts read to choose its click sound; the shell plays nothing for it
---@class NoClickSound : Component
---@field soundId integer # rw — A number set in the layout for the scripts; 0 by default
NoClickSound = {}

--- Base of every engine object: an instance id, a name, destruction at the end of a frame
---@class Object
---@field name string # r — The object's name (a component answers with its GameObject's)
Object = {}
--- A number that identifies this object and no other living one
---@return integer
function Object:GetInstanceID() end
--- Destroys obj at the end of the frame, or after delay seconds of game time
---@param obj Object
---@param delay? number # default: 0
function Object.Destroy(obj, delay) end
--- Destroys obj at once, without waiting for the end of the frame
---@param obj Object
function Object.DestroyImmediate(obj) end
--- Keeps a root GameObject (or a component's object) alive across scene loads
---@param obj Object
function Object.DontDestroyOnLoad(obj) end
--- Copies an object and its tree under parent (nil: a scene root); a component gives the copy's
---@param original Object
---@param parent? Transform # default: nil
---@param worldPositionStays? boolean # default: false
---@return Object
function Object.Instantiate(original, parent, worldPositionStays) end

--- Four shadow copies of the mesh under it, at ±effectDistance on both axes
---@class Outline : Shadow
Outline = {}

--- A particle effect's settings, loaded from a bundle; systems play copies of them
---@class ParticleEffect : Asset
---@field duration number # r — Seconds one cycle of emission lasts
---@field maxParticles integer # r — How many particles a system playing it keeps alive at most
ParticleEffect = {}

--- Emits and moves particles by a particle effect's settings; a ParticleSystemRenderer on the same object draws them
---@class ParticleSystem : Component
---@field effect ParticleEffect # rw — The effect played; setting one copies its settings (and restarts a system that plays on awake)
---@field playOnAwake boolean # rw — Starts playing whenever enabled
---@field useAutoRandomSeed boolean # rw — Draws a new seed for every play; false: every play repeats randomSeed's particles
---@field randomSeed integer # rw — The seed used when useAutoRandomSeed is false
---@field stopAction ParticleSystemStopAction # rw — What happens once it stopped and its last particle died: nothing, the object is switched off, destroyed, or the stop callback runs
---@field loop boolean # rw — Whether emission starts over at the end of the duration
---@field simulationSpeed number # rw — Multiplies the time the system advances by each frame (finite, not below 0)
---@field duration number # r — Seconds one cycle of emission lasts
---@field isPlaying boolean # r — Emitting, or stopped with particles still alive
---@field isEmitting boolean # r — Whether new particles are made
---@field isStopped boolean # r — Not playing: nothing emitted and no particle alive
---@field particleCount integer # r — How many particles are alive
---@field time number # r — Seconds into the current cycle
ParticleSystem = {}
--- Starts emitting from the start of the duration (with the systems below it)
---@param withChildren? boolean # default: true
function ParticleSystem:Play(withChildren) end
--- Stops emitting; live particles finish their lives, then the stop action runs
---@param withChildren? boolean # default: true
function ParticleSystem:Stop(withChildren) end
--- Removes every live particle (with the systems below it)
---@param withChildren? boolean # default: true
function ParticleSystem:Clear(withChildren) end
--- The function called when the stop action is Callback
---@param callback fun()
function ParticleSystem:SetStopCallback(callback) end

--- Draws the particles of the ParticleSystem on its object, in the scene's draw order
---@class ParticleSystemRenderer : SortedRenderer
---@field sprite Sprite # rw — The sprite each particle shows (nil: the effect's sprite, else a plain square)
---@field blendMode BlendMode # rw — Alpha: particles cover what is under them; Additive: they add light to it
---@field maskInteraction SpriteMaskInteraction # rw — How the particles relate to the sprite masks in their sorting range
ParticleSystemRenderer = {}

--- What a particle system does once stopped and its last particle died
---@enum ParticleSystemStopAction
ParticleSystemStopAction = {
  None = 0,
  Disable = 1,
  Destroy = 2,
  Callback = 3,
}

--- Point and ray queries over the enabled 2D colliders
---@class Physics2D
Physics2D = {}
--- The collider containing the world point on a layer of layerMask (nearest the camera first), nil when none
---@param point Vector2
---@param layerMask? integer # default: -1
---@return Collider2D
function Physics2D.OverlapPoint(point, layerMask) end
--- Every collider containing the world point on a layer of layerMask, nearest first
---@param point Vector2
---@param layerMask? integer # default: -1
---@return Collider2D[]
function Physics2D.OverlapPointAll(point, layerMask) end
--- The first collider met from origin along direction within distance (a zero direction: the one at origin), nil when none
---@param origin Vector2
---@param direction Vector2
---@param distance? number # default: 1000000015047466219876688855040
---@param layerMask? integer # default: -1
---@return Collider2D
function Physics2D.Raycast(origin, direction, distance, layerMask) end
--- The collider under a screen point (pixels, z the depth in front of the camera) seen through the camera, nil when none
---@param camera Camera
---@param screen Vector3
---@param layerMask? integer # default: -1
---@return Collider2D
function Physics2D.ColliderAtScreenPoint(camera, screen, layerMask) end

--- Stored preferences: strings, floats and ints by key, kept in one file that survives restarts
---@class PlayerPrefs
PlayerPrefs = {}
--- Stores a string under key (written to the file by the end of the frame)
---@param key string
---@param value string
function PlayerPrefs.SetString(key, value) end
--- The string stored under key, or defaultValue when none is (or the value is no string)
---@param key string
---@param defaultValue? string # default: ""
---@return string
function PlayerPrefs.GetString(key, defaultValue) end
--- Stores an int under key (written to the file by the end of the frame)
---@param key string
---@param value integer
function PlayerPrefs.SetInt(key, value) end
--- The int stored under key, or defaultValue when none is (or the value is no int)
---@param key string
---@param defaultValue? integer # default: 0
---@return integer
function PlayerPrefs.GetInt(key, defaultValue) end
--- Stores a float under key (written to the file by the end of the frame)
---@param key string
---@param value number
function PlayerPrefs.SetFloat(key, value) end
--- The float stored under key, or defaultValue when none is (or the value is no float)
---@param key string
---@param defaultValue? number # default: 0
---@return number
function PlayerPrefs.GetFloat(key, defaultValue) end
--- Whether a value is stored under key
---@param key string
---@return boolean
function PlayerPrefs.HasKey(key) end
--- Removes the value stored under key
---@param key string
function PlayerPrefs.DeleteKey(key) end
--- Removes every stored value
function PlayerPrefs.DeleteAll() end
--- Writes the file now when something changed
function PlayerPrefs.Save() end

--- Taps on 2D colliders seen through the camera on its object: press, then click
---@class PointClick2DHelper : Component
---@field onClickEvent fun(gameObject: GameObject, vector2: Vector2, ok: boolean) # rw — f(go, hitPoint, false) when a touch is lifted over the object it pressed; nothing is watched while unset
---@field onClickDownEvent fun(gameObject: GameObject, vector2: Vector2) # rw — f(go, hitPoint) when a touch presses a 2D collider
---@field ThisCamera Camera # r — The camera on the same object, nil when none
PointClick2DHelper = {}
--- The object's PointClick2DHelper, added when missing
---@param go GameObject
---@return PointClick2DHelper
function PointClick2DHelper.Get(go) end
--- The object whose 2D collider holds the screen point (pixels, z the depth) seen through the camera, nil when none
---@param camera Camera
---@param screenPos Vector3
---@return GameObject
function PointClick2DHelper.Physics2DRaycast(camera, screenPos) end

--- The record of one mouse button or finger, kept while it is tracked
---@class PointerEventData : BaseEventData
---@field pointerId integer # r — -1, -2, -3: the mouse's left, right and middle buttons; 0 and up: fingers
---@field button PointerEventData.InputButton # r — The mouse button of the record (Left for fingers)
---@field position Vector2 # r — Where the pointer is, in screen pixels, bottom-left origin
---@field delta Vector2 # r — The movement since the previous event of this pointer, in screen pixels
---@field pressPosition Vector2 # r — Where the current press went down, in screen pixels
---@field scrollDelta Vector2 # r — The wheel movement of this event
---@field dragging boolean # r — Whether the press has moved far enough to be a drag
---@field eligibleForClick boolean # rw — Whether releasing the press will click; a handler may clear it to cancel the click
---@field clickCount integer # r — Presses on the same object in quick succession, counted up to this one
---@field clickTime number # r — Unscaled time of the last press
---@field pointerEnter GameObject # r — The object the pointer is over
---@field pointerPress GameObject # r — The object the press went to
---@field pointerDrag GameObject # r — The object being dragged
---@field rawPointerPress GameObject # r — The object the press hit, whether or not it handles presses
---@field lastPress GameObject # r — The object the previous press went to
PointerEventData = {}

--- The mouse button a pointer record is for (fingers count as Left)
---@enum PointerEventData.InputButton
PointerEventData.InputButton = {
  Left = 0,
  Right = 1,
  Middle = 2,
}

--- A polygon collider; concave outlines count by the even-odd rule
---@class PolygonCollider2D : Collider2D
---@field points Vector2[] # rw — The outline's corners in order, in the object's local units
PolygonCollider2D = {}

--- An object template that Instantiate copies into the scene
---@class Prefab : Asset
Prefab = {}

--- A graphic showing a whole texture, or the uvRect part of it
---@class RawImage : Graphic
---@field texture Texture2D # rw — The texture shown
---@field uvRect Rect # rw — The part of the texture shown, in 0..1 texture coordinates (bottom-left origin)
RawImage = {}
--- Resizes the rectangle to the texture's size in pixels (times the uvRect size)
function RawImage:SetNativeSize() end

--- Clips the graphics registered with it to its rectangle and culls those outside
---@class RectMask2D : UIBehaviour
---@field padding Vector4 # rw — Extra inset from each edge in canvas units: left, bottom, right, top
---@field canvasRect Rect # r — The clip in screen pixels: its padded rect within the RectMask2Ds above
RectMask2D = {}
--- Registers a graphic to be clipped by this mask (once)
---@param graphic Graphic
function RectMask2D:AddClippable(graphic) end
--- Stops clipping a graphic
---@param graphic Graphic
function RectMask2D:RemoveClippable(graphic) end
--- Hands the clip rect to the registered graphics (when it changed) and culls them
function RectMask2D:PerformClipping() end

--- Insets from a rectangle's edges, in canvas units
---@class RectOffset
---@field left integer # rw — Inset from the left edge
---@field right integer # rw — Inset from the right edge
---@field top integer # rw — Inset from the top edge
---@field bottom integer # rw — Inset from the bottom edge
---@field horizontal integer # r — left + right
---@field vertical integer # r — top + bottom
RectOffset = {}
--- No insets
---@return RectOffset
---@overload fun(left: integer, right: integer, top: integer, bottom: integer): RectOffset
function RectOffset.New() end

--- A Transform placing its object in a rectangle anchored to its parent's (y up)
---@class RectTransform : Transform
---@field anchorMin Vector2 # rw — The lower-left anchor, as fractions of the parent's rectangle
---@field anchorMax Vector2 # rw — The upper-right anchor, as fractions of the parent's rectangle
---@field pivot Vector2 # rw — The point the rectangle is placed and rotated by, as fractions of its size
---@field sizeDelta Vector2 # rw — The size less the distance between the anchors (the size when they meet)
---@field anchoredPosition Vector2 # rw — The pivot's position relative to the anchors' reference point in the parent
---@field offsetMin Vector2 # rw — The lower-left corner relative to the lower-left anchor
---@field offsetMax Vector2 # rw — The upper-right corner relative to the upper-right anchor
---@field rect Rect # r — The rectangle in local space (the pivot at the origin)
---@field reapplyDrivenProperties fun(rectTransform: RectTransform) # static, rw — Called with each rectangle whose layout the layout groups and fitters have just applied again (the top of each laid-out part), after the layout pass
RectTransform = {}
--- The four corners in world space, clockwise from the lower-left
---@return Vector3[]
function RectTransform:GetWorldCorners() end
--- The four corners in local space, clockwise from the lower-left
---@return Vector3[]
function RectTransform:GetLocalCorners() end
--- Sets the size along one axis keeping the anchors (sizeDelta takes the difference)
---@param axis RectTransform.Axis
---@param size number
function RectTransform:SetSizeWithCurrentAnchors(axis, size) end
--- Anchors to one parent edge, inset from it, with the given size on that axis
---@param edge RectTransform.Edge
---@param inset number
---@param size number
function RectTransform:SetInsetAndSizeFromParentEdge(edge, inset, size) end

--- The horizontal or the vertical axis of a rectangle
---@enum RectTransform.Axis
RectTransform.Axis = {
  Horizontal = 0,
  Vertical = 1,
}

--- An edge of the parent rectangle
---@enum RectTransform.Edge
RectTransform.Edge = {
  Left = 0,
  Right = 1,
  Top = 2,
  Bottom = 3,
}

--- Where a canvas draws: over the screen, in the camera pass, or in the world
---@enum RenderMode
RenderMode = {
  ScreenSpaceOverlay = 0,
  ScreenSpaceCamera = 1,
  WorldSpace = 2,
}

--- Loads bundles with their dependencies, counts their users and loads assets out of them
---@class ResourceManager : Component
---@field main ResourceManager # static, rw — The live resource manager, for code that is not a manager
ResourceManager = {}
--- Reads the bundle manifest and the cache times, then calls initOK
---@param initOK fun()
function ResourceManager:Initialize(initOK) end
--- Loads a bundle and its dependencies; callback gets whether it loaded
---@param abName string
---@param callback fun(ok: boolean)
function ResourceManager:LoadBundle(abName, callback) end
--- The loaded bundle for abName (language and extension resolved), nil when none is
---@param abName string
---@return AssetBundle
function ResourceManager:GetAB(abName) end
--- Load progress from 0 to 1 of a bundle together with its dependencies
---@param abName string
---@return number
function ResourceManager:GetABLoadProgress(abName) end
--- Adds one reference to a requested bundle; realName skips name resolution
---@param abName string
---@param realName? boolean # default: false
---@param from? string # default: ""
function ResourceManager:AddBundleCount(abName, realName, from) end
--- Releases count references on a bundle; it is unloaded once unused for a while
---@param abName string
---@param realName? boolean # default: false
---@param count? integer # default: 1
---@param from? string # default: ""
function ResourceManager:UnloadAsset(abName, realName, count, from) end
--- Reads a content file and hands its bytes to func (empty when it cannot be read)
---@param name string
---@param func fun(bytes: string)
---@param needDecrypt? boolean # default: false
---@param isAsync? boolean # default: false
function ResourceManager:LoadBytes(name, func, needDecrypt, isAsync) end
--- Loads the scene shipped in the bundle of that name, reporting progress up to 1
---@param sceneName string
---@param onProgress? fun(value: number) # default: nil
---@param isReload? boolean # default: false
function ResourceManager:LoadScene(sceneName, onProgress, isReload) end
--- Logs the bundles in use with their use counts, grouped by kind
function ResourceManager:PrintInfo() end
--- Loads an object template out of a bundle and hands it to func
---@param abName string
---@param assetName string
---@param func fun(prefab: Prefab)
function ResourceManager:LoadPrefab(abName, assetName, func) end
--- Loads a template and hands callback a copy placed under parent, holding its bundle
---@param abName string
---@param assetName string
---@param parent Transform
---@param inWorldSpace boolean
---@param callback fun(gameObject: GameObject)
function ResourceManager:CreateGameObject(abName, assetName, parent, inWorldSpace, callback) end
--- A copy, under parent, of a template from the built-in resources at path
---@param path string
---@param parent Transform
---@param inWorldSpace boolean
---@return GameObject
function ResourceManager:CreateGObjWithRes(path, parent, inWorldSpace) end
--- Loads a texture out of a bundle and hands it to callback
---@param abName string
---@param assetName string
---@param callback fun(texture2D: Texture2D)
function ResourceManager:LoadRawImage(abName, assetName, callback) end
--- Puts a sprite from a bundle into an image widget, then calls callback with it
---@param image Image
---@param abName string
---@param assetName string
---@param callback? fun(sprite: Sprite) # default: nil
function ResourceManager:SetImage(image, abName, assetName, callback) end
--- Puts a sprite from a bundle into a 2D sprite renderer, then calls callback with it
---@param render SpriteRenderer
---@param abName string
---@param assetName string
---@param callback? fun(sprite: Sprite) # default: nil
function ResourceManager:SetSpriteRender(render, abName, assetName, callback) end
--- Puts a texture from a bundle into a raw image widget, then calls callback with it
---@param rawImage RawImage
---@param abName string
---@param assetName string
---@param callback? fun(texture2D: Texture2D) # default: nil
function ResourceManager:SetRawImage(rawImage, abName, assetName, callback) end
--- Downloads a texture from url into a raw image widget, without cache or bundle
---@param rawImage RawImage
---@param url string
function ResourceManager:SetNetRawImage(rawImage, url) end
--- A placeholder that reads nothing and returns nothing
---@param name string
---@return Object
function ResourceManager:LoadConfig(name) end

--- A scene's layout, as an asset
---@class SceneAsset : Asset
SceneAsset = {}

--- Screen size in pixels and the safe area
---@class Screen
---@field width integer # static, r — Width in pixels
---@field height integer # static, r — Height in pixels
---@field safeArea Rect # static, r — The part not covered by notches or bars, in pixels (the whole screen unless set)
---@field dpi number # static, r — Dots per inch of the screen
Screen = {}

--- A scroll view's content as a list of script-filled items made from templates as it scrolls; one item made or removed per frame
---@class ScrollListHelper : Component
---@field rectOffset number # rw — The margin beyond the view within which items are made, in canvas units
ScrollListHelper = {}
--- The ScrollListHelper on go, added when absent
---@param go GameObject
---@return ScrollListHelper
function ScrollListHelper.Get(go) end
--- Takes the content's children as templates by name and sets the list up; _setItem (item, index) fills each item, _getItemKey (index) names its template
---@param _setItem fun(gameObject: GameObject, value: integer)
---@param _getItemKey? fun(value: integer): string # default: nil
---@param _rectOffset? number # default: 200
function ScrollListHelper:Init(_setItem, _getItemKey, _rectOffset) end
--- Sets the number of entries; an empty list that gets some makes item 0 at once
---@param count integer
function ScrollListHelper:UpdateCount(count) end
--- Rebuilds up to 11 items from index (count replaces the number of entries); movend then shows the last of them
---@param index? integer # default: -1
---@param count? integer # default: -1
---@param movend? boolean # default: true
function ScrollListHelper:Refresh(index, count, movend) end
--- Destroys every item and puts the content back at its start
function ScrollListHelper:Clear() end
--- Scrolls, over the next frames, until the item of index lies inside the view
---@param index integer
function ScrollListHelper:MoveTo(index) end
--- Whether index lies in the range of items made
---@param index integer
---@return boolean
function ScrollListHelper:IsCreated(index) end
--- Whether the item of index exists and overlaps the view (touching counts)
---@param index integer
---@return boolean
function ScrollListHelper:ItemInsideView(index) end

--- The key chooser's shape: a function (index) returning the template's name
---@class ScrollListHelper.GetItemPrefabKey
ScrollListHelper.GetItemPrefabKey = {}
--- Wraps a function (index) -> key
---@param fn fun(value: integer): string
---@return ScrollListHelper.GetItemPrefabKey
function ScrollListHelper.GetItemPrefabKey.New(fn) end
--- The key the function gives for index; empty without a function
---@param index integer
---@return string
function ScrollListHelper.GetItemPrefabKey:Invoke(index) end

--- A scroll view: drags move its content inside the viewport, with inertia after
---@class ScrollRect : UIBehaviour
---@field content RectTransform # rw — The rectangle that scrolls
---@field viewport RectTransform # rw — The visible area; the scroll view's own rectangle when unset
---@field horizontal boolean # rw — Whether the content scrolls sideways
---@field vertical boolean # rw — Whether the content scrolls up and down
---@field movementType ScrollRect.MovementType # rw — What content pulled past an edge does
---@field elasticity number # rw — Seconds the spring takes to bring Elastic content back
---@field inertia boolean # rw — Whether released content keeps moving and slows down
---@field decelerationRate number # rw — The part of the velocity kept after one second of inertia
---@field scrollSensitivity number # rw — Canvas units the content moves per wheel step
---@field velocity Vector2 # rw — Canvas units per second, as measured while dragging and decaying after
---@field normalizedPosition Vector2 # rw — Where the view sits over the content, 0..1 per axis (0: left / bottom)
---@field horizontalNormalizedPosition number # rw — The horizontal part of normalizedPosition (0: left)
---@field verticalNormalizedPosition number # rw — The vertical part of normalizedPosition (0: bottom)
---@field onValueChanged ScrollRect.ScrollRectEvent # r — Raised with normalizedPosition when the content or the view moved or resized
ScrollRect = {}
--- Stops the inertia: the velocity becomes zero
function ScrollRect:StopMovement() end

--- What content pulled past an edge does: moves freely, springs back, or is held
---@enum ScrollRect.MovementType
ScrollRect.MovementType = {
  Unrestricted = 0,
  Elastic = 1,
  Clamped = 2,
}

--- The listeners a scroll view calls with its position when it moves
---@class ScrollRect.ScrollRectEvent
---@field listenerCount integer # r — How many listeners the event holds
ScrollRect.ScrollRectEvent = {}
--- Adds a function called on every raise, after those added before it
---@param listener fun(normalizedPosition: Vector2)
function ScrollRect.ScrollRectEvent:AddListener(listener) end
--- Removes the first listener added with this function (nothing when there is none)
---@param listener fun(normalizedPosition: Vector2)
function ScrollRect.ScrollRectEvent:RemoveListener(listener) end
--- Removes every listener
function ScrollRect.ScrollRectEvent:RemoveAllListeners() end
--- Calls the listeners present now, in the order added, as the widget does
---@param normalizedPosition Vector2
function ScrollRect.ScrollRectEvent:Invoke(normalizedPosition) end

--- The base of the interactive widgets: follows pointer, selection and interactability
---@class Selectable : UIBehaviour
---@field interactable boolean # rw — The widget's own interactable flag (CanvasGroups above may still refuse)
---@field targetGraphic Graphic # rw — The graphic tinted by the state (defaults to a graphic on the same object)
---@field transition Selectable.Transition # rw — How the state is shown
---@field normalColor Color # rw — The tint while nothing happens to it
---@field highlightedColor Color # rw — The tint while the pointer is over it
---@field pressedColor Color # rw — The tint while it is pressed
---@field selectedColor Color # rw — The tint while it is selected
---@field disabledColor Color # rw — The tint while it cannot be interacted with
---@field colorMultiplier number # rw — The factor every state's tint is multiplied by
---@field fadeDuration number # rw — Unscaled seconds the tint takes to fade to a new state's colour
Selectable = {}
--- Whether its own flag and every CanvasGroup above allow interaction
---@return boolean
function Selectable:IsInteractable() end
--- Makes this the event system's selected object
function Selectable:Select() end

--- How a selectable shows its state: not at all, or by tinting its target graphic
---@enum Selectable.Transition
Selectable.Transition = {
  None = 0,
  ColorTint = 1,
}

--- A named way of drawing interface graphics
---@class Shader
---@field name string # r — The shader's name, e.g. "UI/Default"
Shader = {}
--- A known shader by name, or nil
---@param name string
---@return Shader
function Shader.Find(name) end

--- Draws a copy of the graphic's mesh under it, offset and recoloured
---@class Shadow : BaseMeshEffect
---@field effectColor Color # rw — The colour of the copy
---@field effectDistance Vector2 # rw — How far the copy is offset, in canvas units
---@field useGraphicAlpha boolean # rw — Whether the copy's alpha is multiplied by the graphic's vertex alpha
Shadow = {}

--- Bones, slots, skins and animations of a skeleton, loaded from a bundle
---@class SkeletonAsset : Asset
SkeletonAsset = {}

--- Draws the posed skeleton of its object for the cameras whose culling mask has its layer
---@class SkeletonMeshRenderer : SortedRenderer
---@field maskInteraction SpriteMaskInteraction # rw — How the skeleton's pixels relate to sprite masks
---@field alpha number # r — The opacity drawn: the shader values' "_Alpha" (1 when unset)
SkeletonMeshRenderer = {}

--- Poses a skeleton from its data with numbered animation tracks
---@class SkeletonPlayer : Component
---@field skeletonAsset SkeletonAsset # rw — The skeleton posed; setting it builds the skeleton afresh (nil: none)
---@field skinName string # rw — The skin the skeleton is built with ("": the default skin)
---@field startAnimation string # rw — Played on track 0 whenever the skeleton is built ("": none)
---@field startLooping boolean # rw — Whether startAnimation loops
---@field timeScale number # rw — Multiplies the time every track advances by; not below 0
---@field playingAnimation string # r — The animation playing on track 0 ("" for none)
SkeletonPlayer = {}
--- Rebuilds the skeleton with skinName and clears every track
function SkeletonPlayer:Rebuild() end
--- Plays the named animation on a track; false when the skeleton lacks it
---@param animationName string
---@param trackIndex integer
---@param loop boolean
---@return boolean
function SkeletonPlayer:Play(animationName, trackIndex, loop) end

--- A value between minValue and maxValue, set by pressing or dragging along the slider
---@class Slider : Selectable
---@field fillRect RectTransform # rw — The rectangle stretched from the start to the value
---@field handleRect RectTransform # rw — The rectangle placed at the value
---@field direction Slider.Direction # rw — Which way the value grows along the slider
---@field minValue number # rw — The value at the start of the slider
---@field maxValue number # rw — The value at the end of the slider
---@field wholeNumbers boolean # rw — Whether the value is rounded to whole numbers
---@field value number # rw — The value; setting it clamps (and rounds) it and raises onValueChanged on a change
---@field normalizedValue number # rw — The value as a fraction of the range (0 when the range is empty)
---@field onValueChanged Slider.SliderEvent # r — Raised with the new value when it changes
Slider = {}
--- Sets the value (clamped, rounded) without raising onValueChanged
---@param value number
function Slider:SetValueWithoutNotify(value) end

--- Which way a slider's value grows along it
---@enum Slider.Direction
Slider.Direction = {
  LeftToRight = 0,
  RightToLeft = 1,
  BottomToTop = 2,
  TopToBottom = 3,
}

--- The listeners a slider calls with its new value when it changes
---@class Slider.SliderEvent
---@field listenerCount integer # r — How many listeners the event holds
Slider.SliderEvent = {}
--- Adds a function called on every raise, after those added before it
---@param listener fun(value: number)
function Slider.SliderEvent:AddListener(listener) end
--- Removes the first listener added with this function (nothing when there is none)
---@param listener fun(value: number)
function Slider.SliderEvent:RemoveListener(listener) end
--- Removes every listener
function Slider.SliderEvent:RemoveAllListeners() end
--- Calls the listeners present now, in the order added, as the widget does
---@param value number
function Slider.SliderEvent:Invoke(value) end

--- The base of the scene's renderers: their place in the draw order the cameras keep
---@class SortedRenderer : Component
---@field sortingLayerName string # rw — The sorting layer by name (unknown names are "Default"); lower layers draw first
---@field sortingLayerID integer # rw — The sorting layer by id (0 is "Default")
---@field sortingOrder integer # rw — Within a layer, higher orders draw later (on top); equal orders draw farther first
SortedRenderer = {}

--- Music and sound effects by clip name (the bundle holding the clip), with volumes and stored mutes
---@class SoundManager : Component
---@field main SoundManager # static, rw — The live sound manager, for code that is not a manager
---@field SingleMusicOnly boolean # rw — Starting a music releases every other music
---@field SoundVolume number # rw — Volume of sound effects, 0..1, applied at once to every sound-effect player
---@field MusicVolume number # rw — Volume of music, 0..1, applied at once to every music player
---@field MusicMute boolean # rw — Mutes music; stored at once as the preference "MusicMute"
---@field SoundMute boolean # rw — Mutes sound effects (and stops loading them); stored at once as "SoundMute"
SoundManager = {}
--- Plays a clip by name, loading it once; a volume or delay of 0 or less keeps the player's earlier one
---@param clipName string
---@param volume number
---@param delay number
---@param forceReplay boolean
---@param isMusic boolean
function SoundManager:Play(clipName, volume, delay, forceReplay, isMusic) end
--- Stops the clip and releases its player
---@param clipName string
function SoundManager:Stop(clipName) end
--- Holds the clip where it is
---@param clipName string
function SoundManager:Pause(clipName) end
--- Goes on from where Pause held the clip
---@param clipName string
function SoundManager:Resume(clipName) end
--- Plays the music last released to make room for another again
function SoundManager:PlayLast() end
--- Releases every player, music and sound effects
function SoundManager:DisposeAll() end
--- Releases every sound-effect player
function SoundManager:DisposeAllSound() end

--- Plays a skeleton's animations with an idle fall-back, changes skins and fades it
---@class SpineAnimation : Component
---@field SkelAnim SkeletonPlayer # r — The skeleton player on the same object (found on first use, then kept)
---@field maskInteraction SpriteMaskInteraction # rw — How the skeleton's pixels relate to sprite masks (None without a renderer)
SpineAnimation = {}
--- The SpineAnimation on go, added when absent; nil for a missing object
---@param go GameObject
---@return SpineAnimation
function SpineAnimation.Get(go) end
--- Sets the animation that takes over when another one completes
---@param animationName string
function SpineAnimation:SetDefaultAnim(animationName) end
--- Clears every track and plays the animation on trackIndex at playSpeed; a request for the animation playing within interval seconds of the last one is dropped, an unknown name does nothing
---@param animationName string
---@param trackIndex integer
---@param loop boolean
---@param playSpeed number
---@param interval number
function SpineAnimation:SetAnimation(animationName, trackIndex, loop, playSpeed, interval) end
--- Fades the track out to the setup pose over mixDuration seconds
---@param trackIndex integer
---@param mixDuration number
function SpineAnimation:SetEmptyAnimation(trackIndex, mixDuration) end
--- Rebuilds the skeleton with the named skin (an empty name does nothing)
---@param skinName string
function SpineAnimation:ChangeSkin(skinName) end
--- Clears every track of the skeleton's animation state
function SpineAnimation:ClearState() end
--- Clears the track; -1 clears every track
---@param trackIndex integer
function SpineAnimation:ClearTrack(trackIndex) end
--- Sets the renderer's "_Alpha", the opacity the skeleton is drawn with
---@param alpha number
function SpineAnimation:SetAlpha(alpha) end
--- Sets the alpha to from, then fades it to to over duration seconds and calls endcall; nil when from equals to or there is no renderer
---@param from number
---@param to number
---@param duration number
---@param endcall? fun() # default: nil
---@return TweenRef
function SpineAnimation:DOAlpha(from, to, duration, endcall) end

--- Plays, fades out and clears the animations of any object's skeleton
---@class SpineUtil
SpineUtil = {}
--- Plays the named animation on the track (an unknown name raises); on track 0 with a name other than idle, every later completion of the skeleton logs an error and plays idle
---@param go GameObject
---@param animationName string
---@param trackIndex integer
---@param loop boolean
function SpineUtil.SetAnimation(go, animationName, trackIndex, loop) end
--- Fades the track out to the setup pose over mixDuration seconds
---@param go GameObject
---@param trackIndex integer
---@param mixDuration number
function SpineUtil.SetEmptyAnimation(go, trackIndex, mixDuration) end
--- Clears every track of the skeleton's animation state
---@param go GameObject
function SpineUtil.ClearState(go) end
--- Clears the track; -1 clears every track
---@param go GameObject
---@param trackIndex integer
function SpineUtil.ClearTrack(go, trackIndex) end

--- A region of a texture drawn as one picture
---@class Sprite : Asset
---@field texture Texture2D # r — The texture the region is cut from (nil once it was unloaded)
---@field rect Rect # r — The region, in texture pixels
---@field pivot Vector2 # r — The point the sprite is placed by, as a fraction of rect ((0.5, 0.5): its centre)
---@field border Vector4 # r — The border kept unstretched when sliced, in pixels: left, bottom, right, top
---@field pixelsPerUnit number # r — Texture pixels per world unit when drawn in the scene
Sprite = {}

--- A sprite's alpha shape that cuts the renderers with a mask interaction in its range
---@class SpriteMask : Component
---@field sprite Sprite # rw — The sprite whose alpha is the shape (nil: the mask covers nothing)
---@field alphaCutoff number # rw — Texels with alpha above this (0..1) are inside the shape
---@field frontSortingLayerID integer # rw — Sorting layer of the range's front (last value the mask acts on)
---@field frontSortingOrder integer # rw — Sorting order of the range's front, included
---@field backSortingLayerID integer # rw — Sorting layer of the range's back (first value the mask acts on)
---@field backSortingOrder integer # rw — Sorting order of the range's back, included
SpriteMask = {}

--- How a renderer's pixels relate to the sprite masks whose sorting range holds it
---@enum SpriteMaskInteraction
SpriteMaskInteraction = {
  None = 0,
  VisibleInsideMask = 1,
  VisibleOutsideMask = 2,
}

--- A 2D sprite in the scene, drawn by the cameras whose culling mask has its layer
---@class SpriteRenderer : SortedRenderer
---@field sprite Sprite # rw — The sprite drawn (nil: nothing)
---@field color Color # rw — Multiplies the sprite's texels
---@field flipX boolean # rw — Mirrors the drawing left to right about the pivot
---@field flipY boolean # rw — Mirrors the drawing top to bottom about the pivot
---@field maskInteraction SpriteMaskInteraction # rw — None, or drawn only inside or only outside the sprite masks covering its order
SpriteRenderer = {}

--- A graphic showing a string laid out in its rectangle, with rich-text markup
---@class Text : Graphic
---@field text string # rw — The string shown
---@field font string # rw — The font's name; empty is the default font
---@field fontSize integer # rw — The size of the letters
---@field fontStyle FontStyle # rw — Bold, italic, both or neither
---@field alignment TextAnchor # rw — Where the text sits in the rectangle
---@field lineSpacing number # rw — The distance between lines, as a multiple of the font's line height
---@field supportRichText boolean # rw — Whether markup tags in the text are applied (otherwise shown as typed)
---@field horizontalOverflow HorizontalWrapMode # rw — Whether lines too wide for the rectangle wrap
---@field verticalOverflow VerticalWrapMode # rw — Whether lines below the rectangle are cut off
---@field preferredWidth number # r — The width the text needs without wrapping, in canvas units
---@field preferredHeight number # r — The height the text needs at the rectangle's width, in canvas units
---@field pixelsPerUnit number # r — Screen pixels per canvas unit the glyphs are drawn for (the canvas's scale)
Text = {}

--- Where text (or a layout group's children) sits in its rectangle
---@enum TextAnchor
TextAnchor = {
  UpperLeft = 0,
  UpperCenter = 1,
  UpperRight = 2,
  MiddleLeft = 3,
  MiddleCenter = 4,
  MiddleRight = 5,
  LowerLeft = 6,
  LowerCenter = 7,
  LowerRight = 8,
}

--- A text (or any bytes) loaded as an asset
---@class TextAsset : Asset
---@field text string # r — The content as text
---@field bytes string # r — The content as a byte string
TextAsset = {}

--- An image decoded to 8-bit RGBA pixels
---@class Texture2D : Asset
---@field width integer # r — Width in pixels
---@field height integer # r — Height in pixels
Texture2D = {}

--- Frame time: scaled game time, unscaled real time, the frame's delta and count
---@class Time
---@field time number # static, r — Scaled game time of this frame, in seconds
---@field deltaTime number # static, r — Scaled seconds since the previous frame, clamped to the maximum delta
---@field unscaledTime number # static, r — Real time of this frame, in seconds, whatever the time scale
---@field unscaledDeltaTime number # static, r — Real seconds since the previous frame
---@field realtimeSinceStartup number # static, r — Real seconds since start-up, read from the clock at the call
---@field frameCount integer # static, r — The number of frames begun so far
---@field timeScale number # static, rw — How fast game time runs (1 real time, 0 paused); negative values set 0
---@field fixedDeltaTime number # static, rw — Seconds of game time between FixedUpdate steps; values not above 0 are ignored
Time = {}

--- A selectable switched on and off by clicks, showing its graphic while on
---@class Toggle : Selectable
---@field isOn boolean # rw — Whether it is on; setting it raises onValueChanged when the state changes
---@field group ToggleGroup # rw — The group whose toggles switch each other off (nil: none)
---@field graphic Graphic # rw — Shown (at full alpha) while on, hidden while off
---@field toggleTransition Toggle.ToggleTransition # rw — Fade: the graphic fades in and out over 0.1 s (unscaled); None: at once
---@field onValueChanged Toggle.ToggleEvent # r — Raised with the new state when it changes
Toggle = {}
--- Sets the state without raising onValueChanged
---@param on boolean
function Toggle:SetIsOnWithoutNotify(on) end

--- The listeners a toggle calls with its new state when it changes
---@class Toggle.ToggleEvent
---@field listenerCount integer # r — How many listeners the event holds
Toggle.ToggleEvent = {}
--- Adds a function called on every raise, after those added before it
---@param listener fun(isOn: boolean)
function Toggle.ToggleEvent:AddListener(listener) end
--- Removes the first listener added with this function (nothing when there is none)
---@param listener fun(isOn: boolean)
function Toggle.ToggleEvent:RemoveListener(listener) end
--- Removes every listener
function Toggle.ToggleEvent:RemoveAllListeners() end
--- Calls the listeners present now, in the order added, as the widget does
---@param isOn boolean
function Toggle.ToggleEvent:Invoke(isOn) end

--- How a toggle's graphic follows its state: at once (None) or fading (Fade)
---@enum Toggle.ToggleTransition
Toggle.ToggleTransition = {
  None = 0,
  Fade = 1,
}

--- At most one of its toggles is on; exactly one unless allowSwitchOff
---@class ToggleGroup : UIBehaviour
---@field allowSwitchOff boolean # rw — Whether the last toggle on may be switched off, leaving none on
ToggleGroup = {}
--- Switches the group's other toggles off (raising their events when notify)
---@param toggle Toggle
---@param notify? boolean # default: true
function ToggleGroup:NotifyToggleOn(toggle, notify) end
--- Adds a toggle to the group (once)
---@param toggle Toggle
function ToggleGroup:RegisterToggle(toggle) end
--- Takes a toggle out of the group
---@param toggle Toggle
function ToggleGroup:UnregisterToggle(toggle) end
--- Whether any toggle of the group is on
---@return boolean
function ToggleGroup:AnyTogglesOn() end
--- The toggles of the group that are on, in the order they joined
---@return Toggle[]
function ToggleGroup:ActiveToggles() end
--- The first toggle of the group that is on, or nil
---@return Toggle
function ToggleGroup:GetFirstActiveToggle() end
--- Switches every toggle off, even without allowSwitchOff (raising events when notify)
---@param notify? boolean # default: true
function ToggleGroup:SetAllTogglesOff(notify) end
--- Without allowSwitchOff: turns the first toggle on when none is, and extra ones off
function ToggleGroup:EnsureValidState() end

--- A finger as this frame sees it; one that ended is reported for that frame only
---@class Touch
---@field fingerId integer # r — Identifies the finger while it stays down
---@field position Vector2 # r — Where the finger is, in screen pixels from the bottom-left
---@field rawPosition Vector2 # r — Where the finger went down
---@field deltaPosition Vector2 # r — Movement since the previous frame
---@field phase TouchPhase # r — What the finger did this frame
Touch = {}

--- What a finger did this frame
---@enum TouchPhase
TouchPhase = {
  Began = 0,
  Moved = 1,
  Stationary = 2,
  Ended = 3,
  Canceled = 4,
}

--- Position, rotation and scale of a GameObject, and its place in the hierarchy
---@class Transform : Component
---@field parent Transform # rw — The parent transform (nil at a scene root); setting it keeps the world placement
---@field childCount integer # r — The number of direct children
---@field localPosition Vector3 # rw — Position relative to the parent
---@field localRotation Quaternion # rw — Rotation relative to the parent
---@field localScale Vector3 # rw — Scale relative to the parent
---@field localEulerAngles Vector3 # rw — The local rotation as Euler angles in degrees
---@field position Vector3 # rw — Position in world space
---@field rotation Quaternion # rw — Rotation in world space
---@field lossyScale Vector3 # r — The scales multiplied up the hierarchy (rotations not taken into account)
Transform = {}
--- Moves the object under p (nil: the scene root), keeping the world placement if asked
---@param p Transform
---@param worldPositionStays? boolean # default: true
function Transform:SetParent(p, worldPositionStays) end
--- The child at a 0-based index, nil when out of range
---@param index integer
---@return Transform
function Transform:GetChild(index) end
--- A child by name, or by a "/"-separated path of names below this transform
---@param path string
---@return Transform
function Transform:Find(path) end
--- The 0-based position among the parent's children (or the scene's roots)
---@return integer
function Transform:GetSiblingIndex() end
--- Moves the object to a 0-based position among its siblings (clamped to the last)
---@param index integer
function Transform:SetSiblingIndex(index) end
--- Moves the object before its siblings
function Transform:SetAsFirstSibling() end
--- Moves the object after its siblings
function Transform:SetAsLastSibling() end
--- A point from this transform's local space to world space
---@param localPoint Vector3
---@return Vector3
function Transform:TransformPoint(localPoint) end
--- A point from world space to this transform's local space
---@param world Vector3
---@return Vector3
function Transform:InverseTransformPoint(world) end

--- Tweens on one timeline, run as one tween; fill it in the frame it is made
---@class TweenChain : TweenRef
TweenChain = {}
--- An empty chain, started at once
---@return TweenChain
function TweenChain.New() end
--- Places the tween at the end of the timeline; returns the chain
---@param tween TweenRef
---@return TweenRef
function TweenChain:Append(tween) end
--- Places the tween beside the one placed last, at the same start; returns the chain
---@param tween TweenRef
---@return TweenRef
function TweenChain:Join(tween) end
--- Places the tween at a time in seconds from the chain's start; returns the chain
---@param at number
---@param tween TweenRef
---@return TweenRef
function TweenChain:Insert(at, tween) end
--- Adds a pause at the end of the timeline; returns the chain
---@param seconds number
---@return TweenRef
function TweenChain:AppendInterval(seconds) end

--- A running tween or chain; calls through it after it has ended do nothing
---@class TweenRef
TweenRef = {}
--- Ends it; with complete it first lands on its end value and fires its completion
---@param complete? boolean # default: false
function TweenRef:Kill(complete) end
--- Lands on the end value and fires the completion
function TweenRef:Complete() end
--- Holds it where it is until Play
function TweenRef:Pause() end
--- Lets a paused tween go on
function TweenRef:Play() end
--- True while it runs and is not paused
---@return boolean
function TweenRef:IsPlaying() end
--- True until it completes or is killed
---@return boolean
function TweenRef:IsActive() end
--- Waits this many seconds before starting; returns the tween
---@param seconds number
---@return TweenRef
function TweenRef:SetDelay(seconds) end
--- Runs loops cycles (-1: for ever), "Restart", "Yoyo" or "Incremental"; returns the tween
---@param loops integer
---@param mode? string # default: "Restart"
---@return TweenRef
function TweenRef:SetLoops(loops, mode) end
--- The ease curve by name ("OutBack") or number ("27"); returns the tween
---@param ease string
---@return TweenRef
function TweenRef:SetEase(ease) end
--- The ease curve by number (0 to 35); returns the tween
---@param ease integer
---@return TweenRef
function TweenRef:SetEaseNumber(ease) end
--- Runs on real time, unaffected by the time scale, when true; returns the tween
---@param unscaled boolean
---@return TweenRef
function TweenRef:SetUnscaled(unscaled) end
--- Called once when it completes (not when killed); returns the tween
---@param callback fun()
---@return TweenRef
function TweenRef:OnComplete(callback) end
--- Moves the local position to target; nil for a missing transform
---@param transform Transform
---@param target Vector3
---@param duration number
---@return TweenRef
function TweenRef.LocalMove(transform, target, duration) end
--- Moves the world position to target; nil for a missing transform
---@param transform Transform
---@param target Vector3
---@param duration number
---@return TweenRef
function TweenRef.Move(transform, target, duration) end
--- Scales the local scale to target; nil for a missing transform
---@param transform Transform
---@param target Vector3
---@param duration number
---@return TweenRef
function TweenRef.Scale(transform, target, duration) end
--- Turns the local rotation to the Euler angles in degrees: literally (720 turns twice), or the shortest way; nil for a missing transform
---@param transform Transform
---@param euler Vector3
---@param duration number
---@param shortest? boolean # default: false
---@return TweenRef
function TweenRef.LocalRotate(transform, euler, duration, shortest) end
--- Ends every tween and chain on target (completing them when asked); returns how many
---@param target Object
---@param complete? boolean # default: false
---@return integer
function TweenRef.KillTarget(target, complete) end
--- Tweens a number read by getter and written by setter to endValue; the functions guard their own target
---@param getter fun(): number
---@param setter fun(value: number)
---@param endValue number
---@param duration number
---@return TweenRef
function TweenRef.ToFloat(getter, setter, endValue, duration) end
--- Tweens a number in double precision read by getter and written by setter to endValue; the functions guard their own target
---@param getter fun(): number
---@param setter fun(value: number)
---@param endValue number
---@param duration number
---@return TweenRef
function TweenRef.ToDouble(getter, setter, endValue, duration) end
--- Tweens a whole number (rounded on the way) read by getter and written by setter to endValue; the functions guard their own target
---@param getter fun(): integer
---@param setter fun(value: integer)
---@param endValue integer
---@param duration number
---@return TweenRef
function TweenRef.ToInt(getter, setter, endValue, duration) end
--- Tweens a 64-bit whole number (rounded on the way) read by getter and written by setter to endValue; the functions guard their own target
---@param getter fun(): integer
---@param setter fun(value: integer)
---@param endValue integer
---@param duration number
---@return TweenRef
function TweenRef.ToLong(getter, setter, endValue, duration) end
--- Tweens a 2D vector read by getter and written by setter to endValue; the functions guard their own target
---@param getter fun(): Vector2
---@param setter fun(vector2: Vector2)
---@param endValue Vector2
---@param duration number
---@return TweenRef
function TweenRef.ToVector2(getter, setter, endValue, duration) end
--- Tweens a 3D vector read by getter and written by setter to endValue; the functions guard their own target
---@param getter fun(): Vector3
---@param setter fun(vector3: Vector3)
---@param endValue Vector3
---@param duration number
---@return TweenRef
function TweenRef.ToVector3(getter, setter, endValue, duration) end
--- Tweens a 4D vector read by getter and written by setter to endValue; the functions guard their own target
---@param getter fun(): Vector4
---@param setter fun(vector4: Vector4)
---@param endValue Vector4
---@param duration number
---@return TweenRef
function TweenRef.ToVector4(getter, setter, endValue, duration) end
--- Tweens a rotation, the shortest way read by getter and written by setter to endValue; the functions guard their own target
---@param getter fun(): Quaternion
---@param setter fun(quaternion: Quaternion)
---@param endValue Quaternion
---@param duration number
---@return TweenRef
function TweenRef.ToQuaternion(getter, setter, endValue, duration) end
--- Tweens a colour read by getter and written by setter to endValue; the functions guard their own target
---@param getter fun(): Color
---@param setter fun(color: Color)
---@param endValue Color
---@param duration number
---@return TweenRef
function TweenRef.ToColor(getter, setter, endValue, duration) end
--- Tweens a rectangle read by getter and written by setter to endValue; the functions guard their own target
---@param getter fun(): Rect
---@param setter fun(rect: Rect)
---@param endValue Rect
---@param duration number
---@return TweenRef
function TweenRef.ToRect(getter, setter, endValue, duration) end
--- Tweens rectangle insets (rounded on the way) read by getter and written by setter to endValue; the functions guard their own target
---@param getter fun(): RectOffset
---@param setter fun(rectOffset: RectOffset)
---@param endValue RectOffset
---@param duration number
---@return TweenRef
function TweenRef.ToRectOffset(getter, setter, endValue, duration) end
--- Tweens a text read by getter and written by setter: endValue's characters replace the current ones from the front
---@param getter fun(): string
---@param setter fun(text: string)
---@param endValue string
---@param duration number
---@return TweenRef
function TweenRef.ToText(getter, setter, endValue, duration) end
--- The ease of tweens given none, by name or number
---@param ease string
function TweenRef.SetDefaultEase(ease) end

--- The base of the interface components
---@class UIBehaviour : Component
UIBehaviour = {}
--- Whether the component is enabled and its object active
---@return boolean
function UIBehaviour:IsActive() end

--- Sets the sorting order of the renderers below it, or of a canvas on its object, relative to the enclosing canvas
---@class UIDepth : Component
---@field isOffset boolean # rw — Whether order is added to the enclosing canvas's sorting order
---@field order integer # rw — The sorting order, or the offset from the enclosing canvas's when isOffset is set
---@field isUI boolean # rw — Sort a canvas on this object (added when missing) instead of the renderers below
---@field Order integer # w — Switches to an offset from the enclosing canvas and applies it at once
UIDepth = {}

--- The kind of look an IStatus switches between
---@enum UIType
UIType = {
  SceneObject = 0,
  Text = 1,
  Image = 2,
  RawImage = 3,
  Sprite2D = 4,
  Shader = 5,
  Color = 6,
  GrayImage = 7,
}

--- Helpers that fade, move, scale, rotate, resize, jump and path-move objects
---@class UtilTween
UtilTween = {}
--- Sets the group's alpha to from, then fades it to to; nil when missing or from == to
---@param canvas CanvasGroup
---@param from number
---@param to number
---@param duration number
---@return TweenRef
function UtilTween.DOUIAlpha(canvas, from, to, duration) end
--- Sets the text's alpha to from, then fades it to to; nil when missing or from == to
---@param text Text
---@param from number
---@param to number
---@param duration number
---@return TweenRef
function UtilTween.DOTextAlpha(text, from, to, duration) end
--- Sets the image's alpha to from, then fades it to to; nil when missing or from == to
---@param image Image
---@param from number
---@param to number
---@param duration number
---@return TweenRef
function UtilTween.DOImageAlpha(image, from, to, duration) end
--- Fades the graphic from its alpha to to; nil for a missing graphic
---@param graphic Graphic
---@param to number
---@param duration number
---@return TweenRef
function UtilTween.DoGraphicAlpha(graphic, to, duration) end
--- Fades the raw image from its alpha to to; nil for a missing image
---@param image RawImage
---@param to number
---@param duration number
---@return TweenRef
function UtilTween.DoRawImageAlpha(image, to, duration) end
--- Fades the sprite renderer from its alpha to to; nil for a missing renderer
---@param graphic SpriteRenderer
---@param to number
---@param duration number
---@return TweenRef
function UtilTween.DoSprite2DAlpha(graphic, to, duration) end
--- Moves the local position to targetPosition; endcall on completion
---@param transform Transform
---@param targetPosition Vector3
---@param duration number
---@param endcall? fun() # default: nil
---@overload fun(transform: Transform, target: Vector3, time: number, ease: string, endcall?: fun())
function UtilTween.DOMove(transform, targetPosition, duration, endcall) end
--- Scales the local scale to targetScale; endcall on completion
---@param transform Transform
---@param targetScale Vector3
---@param duration number
---@param endcall? fun() # default: nil
function UtilTween.DOScale(transform, targetScale, duration, endcall) end
--- Slides the panel out along local x or y to endValue (InBack) and fades its canvas group to 0, after alphaDelay; stops the panel's other tweens
---@param transform Transform
---@param endValue number
---@param duration number
---@param isX boolean
---@param alphaDelay? number # default: 0
function UtilTween.DOBackAway(transform, endValue, duration, isX, alphaDelay) end
--- Slides the panel back along local x or y to endValue (OutBack), cancelling the fade out and fading its canvas group to 1
---@param transform Transform
---@param endValue number
---@param duration number
---@param isX boolean
function UtilTween.DOBackIn(transform, endValue, duration, isX) end
--- Swings the font size between min and max, duration each way, while the text lives
---@param text Text
---@param min integer
---@param max integer
---@param duration number
function UtilTween.DoLoopTextFontSize(text, min, max, duration) end
--- Sets the size to from and resizes it to to; endcall gets parms1, parms2, isOK and parms3 back on completion
---@param transform RectTransform
---@param from Vector2
---@param to Vector2
---@param duration number
---@param endcall fun(value1: integer, value2: integer, ok: boolean, value3: integer)
---@param parms1 integer
---@param parms2 integer
---@param isOK boolean
---@param parms3 integer
function UtilTween.DoRectTransformSize(transform, from, to, duration, endcall, parms1, parms2, isOK, parms3) end
--- Moves the local position to target with the named ease; endcall on completion, at once for a missing transform
---@param transform Transform
---@param target Vector3
---@param time number
---@param ease string
---@param endcall? fun() # default: nil
function UtilTween.DOLocalMove(transform, target, time, ease, endcall) end
--- Turns the local rotation to the Euler angles target, literally (360 is a full turn), with the named ease; endcall on completion, at once for a missing transform
---@param transform Transform
---@param target Vector3
---@param time number
---@param ease string
---@param endcall? fun() # default: nil
function UtilTween.DOLocalRotate(transform, target, time, ease, endcall) end
--- Jumps to endPos in world space making count hops of height power, with the named ease; endcall on completion
---@param transform Transform
---@param endPos Vector3
---@param power number
---@param movetime number
---@param endcall? fun() # default: nil
---@param ease? string # default: "Unset"
---@param count? integer # default: 1
---@param snapping? boolean # default: false
function UtilTween.DOJump(transform, endPos, power, movetime, endcall, ease, count, snapping) end
--- Hops in world space: x and z straight to endValue, y up to jumpPower in the first quarter and down to endValue.y with a bounce; endcall on completion
---@param target Transform
---@param endValue Vector3
---@param jumpPower number
---@param duration number
---@param endcall? fun() # default: nil
---@param snapping? boolean # default: false
function UtilTween.DOJumpBounce(target, endValue, jumpPower, duration, endcall, snapping) end
--- DOJumpBounce on the local position
---@param target Transform
---@param endValue Vector3
---@param jumpPower number
---@param duration number
---@param endcall? fun() # default: nil
---@param snapping? boolean # default: false
function UtilTween.DOJumpBounceLocal(target, endValue, jumpPower, duration, endcall, snapping) end
--- Moves the world position along the points (straight or a smooth curve of resolution samples a segment) with the ease number; pointChange gets each point's index as it is reached (0 the start); endcall on completion, at once for a missing transform
---@param transform Transform
---@param poslist Vector3[]
---@param movetime number
---@param endcall? fun() # default: nil
---@param ease? integer # default: 0
---@param lookAt? boolean # default: false
---@param pointChange? fun(value: integer) # default: nil
---@param isLinear? boolean # default: false
---@param resolution? integer # default: 10
function UtilTween.DOPathMove(transform, poslist, movetime, endcall, ease, lookAt, pointChange, isLinear, resolution) end
--- DOPathMove with the points as a script table of vectors, indices 1 to n
---@param transform Transform
---@param posTab Vector3[]
---@param movetime number
---@param endcall? fun() # default: nil
---@param ease? integer # default: 0
---@param lookAt? boolean # default: false
---@param pointChange? fun(value: integer) # default: nil
---@param isLinear? boolean # default: false
---@param resolution? integer # default: 10
function UtilTween.DOLuaPathMove(transform, posTab, movetime, endcall, ease, lookAt, pointChange, isLinear, resolution) end
--- DOLuaPathMove with the ease by name; an unknown name raises before anything moves
---@param transform Transform
---@param posTab Vector3[]
---@param movetime number
---@param endcall? fun() # default: nil
---@param ease? string # default: "Unset"
---@param lookAt? boolean # default: false
---@param pointChange? fun(value: integer) # default: nil
---@param isLinear? boolean # default: false
---@param resolution? integer # default: 10
function UtilTween.DOLuaPathStringEaseMove(transform, posTab, movetime, endcall, ease, lookAt, pointChange, isLinear, resolution) end

--- The version record: content version, update address and switches
---@class VersionSpace.VersionConfig
---@field appName string # rw — Application name, for the scripts
---@field versionChannel string # rw — Channel suffix of VersionChannel
---@field version string # rw — Content version: major.minor.patch
---@field buildInfo string # rw — Build description, for the scripts
---@field openReporter boolean # rw — Enables the Util.Log lines
---@field rootUrl string # rw — The update service's base URL, for the scripts
---@field preloadLevel integer # rw — Preload level, for the scripts
---@field resEncryption boolean # rw — Resource bytes and script files are stored with the byte transform
---@field languages boolean[] # rw — Which languages are offered, for the scripts
---@field defaultLanguage integer # rw — The Language taken at start when none is stored
---@field payWay integer # rw — Payment way, for the scripts
---@field loginWay integer # rw — Login way, for the scripts
---@field bigChannel string # rw — Channel group, for the scripts
---@field verPub string # rw — Published version text, for the scripts
---@field verCdn string # rw — Content server version text, for the scripts
---@field bundleCache integer # rw — Seconds an unused bundle stays loaded (the resource manager's bundle cache)
---@field assetCache integer # rw — Seconds an asset stays cached (the resource manager's asset cache)
---@field clearMemory integer # rw — Memory clearing interval, for the scripts
---@field bundleLog boolean # rw — Enables the resource manager's loading log lines
---@field versionUrl string # rw — Address of the update request
---@field tips string[] # rw — The start-up texts of the current language
---@field needUnpack boolean # rw — The packaged content archive must be extracted into the data folder
---@field ignoreVersionCheck boolean # rw — Skip the update request and enter the game directly
---@field googleAppBundle boolean # rw — Whether the build ships as an app bundle, for the scripts
---@field VersionChannel string # r — AppConst.clientType, plus "-" and versionChannel when that is set
---@field VersionString string # r — Start-up text 3 with the version filled in
---@field AppChannel string # r — The built-in SDK channel text when present, else versionChannel
VersionSpace.VersionConfig = {}
--- A record with the built-in defaults and the build's service address
---@return VersionSpace.VersionConfig
function VersionSpace.VersionConfig.New() end
--- 1 when other is absent or older, -1 when it is newer, 0 when equal
---@param other VersionSpace.VersionConfig
---@return integer
function VersionSpace.VersionConfig:Compare(other) end
--- 1 when first is newer, -1 when older, 0 when equal, by the first three parts
---@param first string
---@param second string
---@return integer
function VersionSpace.VersionConfig.CompareVersion(first, second) end

--- Lays its children out top to bottom
---@class VerticalLayoutGroup : HorizontalOrVerticalLayoutGroup
VerticalLayoutGroup = {}

--- Whether lines below the rectangle are cut off or run past it
---@enum VerticalWrapMode
VerticalWrapMode = {
  Truncate = 0,
  Overflow = 1,
}

-- Entry points a game defines
--- Defined by the game in lua/Main.lua: called once the base Lua bundles are loaded.
function Main() end

--- The game's table of entry points (lua/Logic/Game.lua).
---@class Game
Game = {}
--- Called right after lua/Logic/Game.lua has run; the start-up screen is still up.
function Game.OnInitOK() end
--- Called once lua/lua_view and lua/lua_config are loaded (after DestroyUIStartUp).
function Game.LuaBundleReady() end
--- Called with true when the application pauses, false when it resumes.
---@param paused boolean
function Game.OnApplicationPause(paused) end
--- Called when the script machine goes (quit, Restart).
function Game.OnDestroy() end

---@alias SocketCode
---| 101 # connected (empty buffer)
---| 102 # an error while connected (the buffer holds the short 102)
---| 103 # closed (the buffer holds the short 103)
---| 104 # a message (the buffer reads its bytes)
---| 105 # an error while not connected (empty buffer)

--- The game's network entry points.
---@class Network
Network = {}
--- Called for every event of the game connection.
---@param code SocketCode
---@param buffer LuaFramework.ByteBuffer
function Network.OnSocket(code, buffer) end
--- Called when NetworkManager:Unload() has closed the connection.
---@param args any[]
function Network.Unload(args) end

-- Helpers every script has (the prelude)
---@param x? number
---@param y? number
---@return Vector2
function Vector2.New(x, y) end
---@param x? number
---@param y? number
---@param z? number
---@return Vector3
function Vector3.New(x, y, z) end
---@param x? number
---@param y? number
---@param z? number
---@param w? number
---@return Vector4
function Vector4.New(x, y, z, w) end
---@param r? number
---@param g? number
---@param b? number
---@param a? number # default: 1
---@return Color
function Color.New(r, g, b, a) end
---@param x? number
---@param y? number
---@param width? number
---@param height? number
---@return Rect
function Rect.New(x, y, width, height) end
---@param x? number
---@param y? number
---@param z? number
---@param w? number # default: 1
---@return Quaternion
function Quaternion.New(x, y, z, w) end
---@param x number|Vector3 # degrees about x, or all three angles
---@param y? number
---@param z? number
---@return Quaternion
function Quaternion.Euler(x, y, z) end
---@param q Quaternion
---@return Quaternion
function Quaternion.Inverse(q) end
---@param a Vector2
---@param b Vector2
---@return number
function Vector2.Dot(a, b) end
---@param a Vector2
---@param b Vector2
---@return number
function Vector2.Distance(a, b) end
---@param a Vector2
---@param b Vector2
---@param t number
---@return Vector2
function Vector2.Lerp(a, b, t) end
---@param a Vector3
---@param b Vector3
---@return Vector3
function Vector3.Cross(a, b) end
---@param a Color
---@param b Color
---@param t number
---@return Color
function Color.Lerp(a, b, t) end
---@param r Rect
---@param point Vector2
---@return boolean
function Rect.Contains(r, point) end

--- A frame event: handlers are called in the order added.
---@class FrameBeat
FrameBeat = {}
--- Adds a handler; with obj it is called as f(obj, ...).
---@param f function
---@param obj? any
function FrameBeat.Add(f, obj) end
--- Removes the handler added with f (and obj).
---@param f function
---@param obj? any
function FrameBeat.Remove(f, obj) end
--- Removes every handler.
function FrameBeat.Clear() end
--- How many handlers are added.
---@return integer
function FrameBeat.Count() end

--- Every frame, after the components' Update: handlers get (deltaTime, unscaledDeltaTime).
---@type FrameBeat
UpdateBeat = nil
--- Every frame, after the components' LateUpdate.
---@type FrameBeat
LateUpdateBeat = nil
--- Every fixed step: handlers get (fixedDeltaTime).
---@type FrameBeat
FixedUpdateBeat = nil

--- Runs f as a coroutine at once (with the arguments) and returns it.
---@param f function
---@param ... any
---@return thread
function coroutine.start(f, ...) end
--- Inside a coroutine: waits seconds of game time.
---@param seconds? number # default: 0
---@param co? thread
function coroutine.wait(seconds, co) end
--- Inside a coroutine: waits this many frames.
---@param frames? integer # default: 1
---@param co? thread
function coroutine.step(frames, co) end
--- Ends a waiting coroutine.
---@param co thread
function coroutine.stop(co) end

-- Reload hooks a game may define
--- Under gameshell --dev: called for every panel made again from a changed layout, with
--- the new panel's root, the layout's bundle ("ui/start.ab") and its name.
---@param panel GameObject
---@param bundleName string
---@param assetName string
function OnLayoutReload(panel, bundleName, assetName) end
