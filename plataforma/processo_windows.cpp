// Programas filhos no Windows: CreateProcessW com a linha de comando montada pelas regras de
// separação de argumentos do próprio Windows (CommandLineToArgvW), sem cmd.exe no meio.
#include "plataforma/processo_nativo.hpp"

#include <windows.h>

#include <thread>

namespace quelta::plataforma {

namespace {

// Converts UTF-8 to UTF-16 in two calls: the first measures, the second fills. The explicit length
// keeps the terminator out of the count, and empty text returns early because the API treats a
// zero length as an error.
std::wstring largo(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring r(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), r.data(), n);
  return r;
}

// Um argumento entre aspas, com as barras antes de aspas dobradas, para que o programa filho
// receba exatamente o texto dado.
std::wstring citar(const std::wstring& a) {
  // An empty argument still needs quotes, or it would vanish from the command line and shift the
  // ones after it.
  if (!a.empty() && a.find_first_of(L" \t\n\v\"") == std::wstring::npos) return a;
  std::wstring r = L"\"";
  size_t barras = 0;
  for (wchar_t c : a) {
    if (c == L'\\') {
      ++barras;
      continue;
    }
    // One backslash before a quote becomes three: two read back as one backslash and the third
    // escapes the quote. Backslashes before other characters are copied unchanged.
    if (c == L'"') r.append(barras * 2 + 1, L'\\');
    else r.append(barras, L'\\');
    barras = 0;
    r += c;
  }
  r.append(barras * 2, L'\\');
  return r + L"\"";
}

// The loop ends when ReadFile fails, which is how a pipe reports that its last write end was
// closed.
std::string ler_tudo(HANDLE h) {
  std::string r;
  char buf[4096];
  DWORD lidos = 0;
  while (ReadFile(h, buf, sizeof buf, &lidos, nullptr) && lidos > 0) r.append(buf, lidos);
  return r;
}

}  // namespace

ResultadoComando detail::rodar_nativo(const std::vector<std::string>& argumentos,
                                      std::chrono::milliseconds prazo, bool& estourou) {
  ResultadoComando r;
  std::wstring linha;
  for (const std::string& a : argumentos) linha += (linha.empty() ? L"" : L" ") + citar(largo(a));

  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE saida_l = nullptr, saida_e = nullptr, erro_l = nullptr, erro_e = nullptr;
  if (!CreatePipe(&saida_l, &saida_e, &sa, 0) || !CreatePipe(&erro_l, &erro_e, &sa, 0)) {
    r.erro = "Não foi possível criar o canal do comando.";
    return r;
  }
  // The security attributes made all four ends inheritable; the child should receive only the
  // write ends.
  SetHandleInformation(saida_l, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(erro_l, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nullptr;
  si.hStdOutput = saida_e;
  si.hStdError = erro_e;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may modify the command line in place, so it needs the writable buffer of linha.
  const BOOL criou = CreateProcessW(nullptr, linha.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                    nullptr, &si, &pi);
  // The parent's write ends must go, or the reader threads would never see the end of the pipes.
  CloseHandle(saida_e);
  CloseHandle(erro_e);
  if (!criou) {
    CloseHandle(saida_l);
    CloseHandle(erro_l);
    r.erro = "Não foi possível executar " + argumentos[0] + " (erro " + std::to_string(GetLastError()) + ").";
    return r;
  }
  // Os dois canais são lidos em paralelo: um filho que enche um deles não trava esperando.
  std::thread leitor([&] { r.saida = ler_tudo(saida_l); });
  std::string erro_lido;
  std::thread leitor_erro([&] { erro_lido = ler_tudo(erro_l); });
  const DWORD espera = WaitForSingleObject(pi.hProcess, static_cast<DWORD>(prazo.count()));
  estourou = espera == WAIT_TIMEOUT;
  if (estourou) TerminateProcess(pi.hProcess, 1);
  // Both threads write into local variables, so they must finish before the texts are used and the
  // read handles closed.
  leitor.join();
  leitor_erro.join();
  r.erro = erro_lido;
  DWORD codigo = 0;
  if (estourou) {
    r.codigo = -1;
  } else if (GetExitCodeProcess(pi.hProcess, &codigo)) {
    r.codigo = static_cast<int>(codigo);
  }
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  CloseHandle(saida_l);
  CloseHandle(erro_l);
  return r;
}

std::filesystem::path pasta_do_executavel() {
  std::wstring caminho(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, caminho.data(), static_cast<DWORD>(caminho.size()));
    if (n == 0) return std::filesystem::current_path();
    // A path that does not fit is cut and n equals the buffer size, so only a smaller n is a
    // complete path. Otherwise the buffer doubles, from 260 to 520 and so on, and the call is
    // repeated.
    if (n < caminho.size()) {
      caminho.resize(n);
      return std::filesystem::path(caminho).parent_path();
    }
    caminho.resize(caminho.size() * 2);
  }
}

}  // namespace quelta::plataforma
