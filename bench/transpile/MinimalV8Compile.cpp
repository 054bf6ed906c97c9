// The reference for the engine benchmark: the least program that compiles CoffeeScript with the
// same libnode, configured as V8 comes (the default platform, no flags, one isolate and context).
// It loads the compiler script given as its first argument and the program given as its second,
// then compiles the program once for every line it reads on its standard input, answering each
// with the length of the JavaScript on a line of its own. The benchmark times the round trip.

#include <libplatform/libplatform.h>
#include <v8.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace {

std::string readFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

v8::Local<v8::String> string(v8::Isolate* isolate, const std::string& text)
{
    return v8::String::NewFromUtf8(isolate, text.data(), v8::NewStringType::kNormal, static_cast<int>(text.size())).ToLocalChecked();
}

bool run(v8::Isolate* isolate, v8::Local<v8::Context> context, const std::string& source, std::string& result)
{
    v8::TryCatch tryCatch(isolate);
    v8::Local<v8::Script> script;
    v8::Local<v8::Value> value;
    if (!v8::Script::Compile(context, string(isolate, source)).ToLocal(&script) || !script->Run(context).ToLocal(&value)) {
        v8::String::Utf8Value error(isolate, tryCatch.Exception());
        result = *error ? *error : "an error";
        return false;
    }
    v8::String::Utf8Value text(isolate, value);
    result = *text ? *text : "";
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: minimal_v8_compile <coffee-script.js> <program.coffee>\n";
        return 2;
    }
    v8::V8::InitializeICU();
    std::unique_ptr<v8::Platform> platform = v8::platform::NewDefaultPlatform();
    v8::V8::InitializePlatform(platform.get());
    v8::V8::Initialize();
    std::unique_ptr<v8::ArrayBuffer::Allocator> allocator(v8::ArrayBuffer::Allocator::NewDefaultAllocator());
    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = allocator.get();
    v8::Isolate* isolate = v8::Isolate::New(params);
    int status = 0;
    {
        v8::Isolate::Scope isolateScope(isolate);
        v8::HandleScope handleScope(isolate);
        v8::Local<v8::Context> context = v8::Context::New(isolate);
        v8::Context::Scope contextScope(context);
        std::string answer;
        if (!run(isolate, context, readFile(argv[1]), answer)) {
            std::cerr << "the compiler did not load: " << answer << "\n";
            status = 1;
        } else {
            context->Global()->Set(context, string(isolate, "BenchProgram"), string(isolate, readFile(argv[2]))).Check();
            std::string line;
            while (std::getline(std::cin, line)) {
                v8::HandleScope perCompile(isolate);
                if (!run(isolate, context, "CoffeeScript.compile(BenchProgram, {sourceMap: true}).js.length", answer)) {
                    std::cerr << "the compile failed: " << answer << "\n";
                    status = 1;
                    break;
                }
                std::cout << answer << std::endl;
            }
        }
    }
    isolate->Dispose();
    v8::V8::Dispose();
    v8::V8::DisposePlatform();
    return status;
}
