// Núcleo das bibliotecas simuladas (ver nucleo.hpp). Os handles vivos ficam num conjunto com
// trava: o programa pode usar sessões em threads diferentes ao mesmo tempo.
#include "tools/acbr_simulado/nucleo.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace acbr_simulado {

namespace {
// Gives the simulated modules their shared base: live handles, INI parsing, the test scenario, the
// call journal, replies and document checks. A module normally resolves its handle to a session,
// does its work and ends in falhar or in responder, and both leave their text in the session's
// ultimo. Structured replies pass through responder_json first, which merges in the scenario
// section for that function before formatting. The handle set and the journal are shared by all
// threads, each behind its own mutex, while the session's own fields have no lock here.
std::mutex trava_handles;
std::set<void*> handles;
std::mutex trava_diario;
// The limit is inclusive: 120 bytes are written in full, 121 are replaced by the size.
constexpr size_t LIMITE_ARGUMENTO_DIARIO = 120;
}  // namespace

std::string minusculas(std::string_view s) {
  std::string r(s);
  // The cast to unsigned char matters because tolower is undefined for negative values, which
  // UTF-8 accent bytes would be where char is signed.
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

std::string aparar(std::string_view s) {
  size_t i = 0, f = s.size();
  while (i < f && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  while (f > i && std::isspace(static_cast<unsigned char>(s[f - 1]))) --f;
  return std::string(s.substr(i, f - i));
}

std::string digitos(std::string_view s) {
  std::string r;
  for (char c : s)
    if (c >= '0' && c <= '9') r += c;
  return r;
}

// Keys that come before the first header land in a section with an empty name. Repeated sections
// merge, and a repeated key keeps its last value.
Ini ler_ini(std::string_view texto) {
  Ini ini;
  std::string secao;
  std::istringstream in{std::string(texto)};
  std::string linha;
  while (std::getline(in, linha)) {
    // Trimming also removes the carriage return that getline leaves on files with Windows line
    // endings.
    std::string l = aparar(linha);
    if (l.empty() || l[0] == ';' || l[0] == '#') continue;
    if (l.front() == '[' && l.back() == ']') {
      secao = minusculas(aparar(l.substr(1, l.size() - 2)));
      // The bare lookup creates the section, so a header without keys still exists in the result.
      ini[secao];
      continue;
    }
    // Only the first "=" separates, so "a=b=c" gives key "a" and value "b=c".
    size_t igual = l.find('=');
    if (igual == std::string::npos) continue;
    ini[secao][minusculas(aparar(l.substr(0, igual)))] = aparar(l.substr(igual + 1));
  }
  return ini;
}

std::string valor_ini(const Ini& ini, std::string_view secao, std::string_view chave) {
  auto s = ini.find(minusculas(secao));
  if (s == ini.end()) return {};
  auto k = s->second.find(minusculas(chave));
  return k == s->second.end() ? std::string() : k->second;
}

// An empty file and an unreadable one both return an empty string; only ok tells them apart.
std::string ler_arquivo(const std::string& caminho, bool* ok) {
  std::ifstream in(caminho, std::ios::binary);
  if (ok) *ok = static_cast<bool>(in);
  if (!in) return {};
  std::ostringstream o;
  o << in.rdbuf();
  return o.str();
}

bool gravar_arquivo(const std::string& caminho, std::string_view conteudo) {
  std::ofstream out(caminho, std::ios::binary | std::ios::trunc);
  out.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
  return static_cast<bool>(out);
}

std::string agora_iso() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  // The reentrant form fills a local struct, because sessions may ask for the time on different
  // threads.
  localtime_r(&t, &tm);
  char b[32];
  std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%S", &tm);
  return b;
}

// The result can still be empty when neither section sets the path, so the caller needs its own
// default.
std::string Sessao::pasta_salvar(std::string_view secao) const {
  std::string p = valor(secao, "PathSalvar");
  return p.empty() ? valor("DFe", "PathSalvar") : p;
}

// The pointer is looked up by value and never dereferenced before it is found, so an unknown
// handle just yields null.
Sessao* sessao_de(void* handle) {
  std::lock_guard<std::mutex> g(trava_handles);
  return handles.count(handle) ? static_cast<Sessao*>(handle) : nullptr;
}

void* nova_sessao(Sessao* s) {
  std::lock_guard<std::mutex> g(trava_handles);
  handles.insert(s);
  return s;
}

void apagar_sessao(void* handle) {
  {
    std::lock_guard<std::mutex> g(trava_handles);
    // The handle leaves the set before the delete, so a lookup from another thread cannot return a
    // session whose memory is already freed.
    handles.erase(handle);
  }
  delete static_cast<Sessao*>(handle);
}

// An unset variable, an unreadable file and an absent section all give an empty map, which means
// normal behaviour.
std::map<std::string, std::string> cenario(std::string_view funcao) {
  const char* arquivo = std::getenv("QUELTA_ACBR_CENARIO");
  if (!arquivo || !*arquivo) return {};
  Ini ini = ler_ini(ler_arquivo(arquivo));
  auto s = ini.find(minusculas(funcao));
  return s == ini.end() ? std::map<std::string, std::string>{} : s->second;
}

void anotar(std::string_view funcao, const std::vector<std::string>& argumentos,
            const std::vector<bool>& secretos) {
  const char* arquivo = std::getenv("QUELTA_ACBR_DIARIO");
  if (!arquivo || !*arquivo) return;
  std::string linha(funcao);
  for (size_t i = 0; i < argumentos.size(); ++i) {
    const std::string& a = argumentos[i];
    linha += '\t';
    // An empty secret stays empty instead of becoming "***", so the journal shows whether one was
    // supplied without showing its value.
    if (i < secretos.size() && secretos[i])
      linha += a.empty() ? "" : "***";
    else if (a.size() > LIMITE_ARGUMENTO_DIARIO || a.find('\n') != std::string::npos)
      linha += "<texto de " + std::to_string(a.size()) + " bytes>";
    else
      linha += a;
  }
  linha += '\n';
  // The line is complete before the lock is taken, so the lock covers only the file access and
  // lines from different threads do not mix.
  std::lock_guard<std::mutex> g(trava_diario);
  if (std::FILE* f = std::fopen(arquivo, "ab")) {
    std::fwrite(linha.data(), 1, linha.size(), f);
    std::fclose(f);
  }
}

int falhar(Sessao& s, int codigo, std::string mensagem) {
  s.ultimo = std::move(mensagem);
  return codigo;
}

// The wait comes first, so it also delays a call that is then forced to fail. A "retorno" that is
// zero or not a number forces no failure.
int falha_do_cenario(Sessao& s, std::string_view funcao) {
  auto c = cenario(funcao);
  // espera_ms: a chamada demora, como uma SEFAZ lenta (para testes de chamadas sobrepostas).
  if (auto e = c.find("espera_ms"); e != c.end())
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(e->second.c_str())));
  auto r = c.find("retorno");
  if (r == c.end()) return 0;
  int codigo = std::atoi(r->second.c_str());
  if (codigo == 0) return 0;
  return falhar(s, codigo, c.count("mensagem") ? c["mensagem"] : std::string());
}

int responder(Sessao& s, const std::string& texto, char* buffer, int* tamanho) {
  if (!tamanho) return falhar(s, -2, "Tamanho do buffer não informado.");
  int capacidade = *tamanho;
  if (buffer && capacidade > 0) {
    // One byte is reserved for the terminator. With a capacity of 10 and a 25-byte text, 9 bytes
    // and the NUL are written and *tamanho becomes 25. The return is still 0, so the caller
    // detects truncation by comparing sizes, and a null buffer serves to ask for the size.
    size_t n = std::min(texto.size(), static_cast<size_t>(capacidade - 1));
    std::memcpy(buffer, texto.data(), n);
    buffer[n] = '\0';
  }
  *tamanho = static_cast<int>(texto.size());
  s.ultimo = texto;
  return 0;
}

namespace {
// Expects one object per section. A nested object such as "Erro1" is written as compact JSON on a
// single line, since INI has no deeper level.
std::string como_ini(const nlohmann::ordered_json& j) {
  std::string r;
  for (const auto& [secao, corpo] : j.items()) {
    r += "[" + secao + "]\n";
    if (corpo.is_object())
      for (const auto& [k, v] : corpo.items())
        r += k + "=" + (v.is_string() ? v.get<std::string>() : v.dump()) + "\n";
    r += "\n";
  }
  return r;
}
}  // namespace

int responder_json(Sessao& s, std::string_view funcao, nlohmann::ordered_json resposta,
                   char* buffer, int* tamanho) {
  auto c = cenario(funcao);
  nlohmann::ordered_json* corpo = &resposta;
  // Points into the local copy of the reply, normally at its single section, so scenario keys land
  // beside the existing fields rather than next to the section.
  if (!resposta.empty() && resposta.begin()->is_object()) corpo = &*resposta.begin();
  for (const auto& [k, v] : c) {
    // These keys steer the simulation and must not leak into the reply.
    if (k == "retorno" || k == "mensagem" || k == "tamanho" || k == "sem_status" || k == "portas" || k == "espera_ms") continue;
    // Chaves do cenário substituem as da resposta com a grafia da resposta, quando existe.
    std::string nome = k;
    // ler_ini has lowercased the scenario keys, so "situacao" has to be matched back to
    // "Situacao"; otherwise a second key would be added instead of replacing the value.
    for (const auto& [existente, _] : corpo->items())
      if (minusculas(existente) == k) nome = existente;
    // Nine digits fit an int. Longer digit strings, such as a 15-digit protocol, stay text, as do
    // signed values like "-1".
    bool inteiro = !v.empty() && v.size() <= 9 && digitos(v) == v;
    if (v == "true" || v == "false")
      (*corpo)[nome] = (v == "true");
    else if (inteiro)
      (*corpo)[nome] = std::atoi(v.c_str());
    else
      (*corpo)[nome] = v;
  }
  // Runs after the merge, so it also removes a cStat or xMotivo that the scenario itself supplied.
  if (c.count("sem_status") && c["sem_status"] == "1") {
    for (const char* k : {"cStat", "xMotivo"}) corpo->erase(k);
  }
  // JSON is also the default when the setting is absent.
  bool json = s.valor("Principal", "TipoResposta") == "2" || s.valor("Principal", "TipoResposta").empty();
  std::string texto = json ? resposta.dump() : como_ini(resposta);
  if (c.count("tamanho")) {
    size_t alvo = std::strtoul(c["tamanho"].c_str(), nullptr, 10);
    if (json) {
      (*corpo)["Preenchimento"] = "";
      // The text is measured with the empty padding key already in it, so its quotes and name are
      // counted. If that gives 300 bytes and the target is 1000, 700 "x" are added, each one byte
      // because it needs no escaping. A smaller target never shortens the reply.
      texto = resposta.dump();
      if (alvo > texto.size()) {
        (*corpo)["Preenchimento"] = std::string(alvo - texto.size(), 'x');
        texto = resposta.dump();
      }
    } else if (alvo > texto.size()) {
      texto.append(alvo - texto.size(), ' ');
    }
  }
  return responder(s, texto, buffer, tamanho);
}

// Expects digits only. For "261" the sum is 1*2 + 6*3 + 2*4 = 28, the remainder is 6 and the digit
// is 5. Empty input gives 0.
int dv_modulo11(std::string_view numeros) {
  int soma = 0, peso = 2;
  for (size_t i = numeros.size(); i-- > 0;) {
    soma += (numeros[i] - '0') * peso;
    peso = peso == 9 ? 2 : peso + 1;
  }
  int resto = soma % 11;
  return resto < 2 ? 0 : 11 - resto;
}

bool cnpj_valido(std::string_view c) {
  if (c.size() != 14 || digitos(c).size() != 14) return false;
  // Fourteen zeros would otherwise pass, as both sums are 0 and yield the digit 0.
  if (c.find_first_not_of(c[0]) == std::string_view::npos) return false;
  auto dv = [&](size_t n) {
    static const int pesos[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    int soma = 0;
    // Both digits share one table: n = 12 starts at weight 5 and n = 13 at weight 6. For
    // 112223330001 the sum is 102, remainder 3, digit 8; with the 8 appended it is 120, remainder
    // 10, digit 1.
    for (size_t i = 0; i < n; ++i) soma += (c[i] - '0') * pesos[13 - n + i];
    int r = soma % 11;
    return r < 2 ? 0 : 11 - r;
  };
  return dv(12) == c[12] - '0' && dv(13) == c[13] - '0';
}

bool cpf_valido(std::string_view c) {
  if (c.size() != 11 || digitos(c).size() != 11) return false;
  // Repeated digits satisfy the arithmetic: eleven ones give sums 54 and 65, and ten times either
  // leaves remainder 1.
  if (c.find_first_not_of(c[0]) == std::string_view::npos) return false;
  auto dv = [&](size_t n) {
    int soma = 0;
    // Weights fall from n + 1 to 2. For 123456789 the sum is 210, and 2100 leaves 10, which counts
    // as 0; the second sum is 255, and 2550 leaves 9.
    for (size_t i = 0; i < n; ++i) soma += (c[i] - '0') * static_cast<int>(n + 1 - i);
    int r = (soma * 10) % 11;
    return r == 10 ? 0 : r;
  };
  return dv(9) == c[9] - '0' && dv(10) == c[10] - '0';
}

// On failure the text goes to erro and the session's ultimo is untouched; the caller passes it to
// falhar, as Emitir does.
bool certificado_da_sessao(Sessao& s, DadosCertificado& d, std::string& erro) {
  std::string pfx = s.valor("DFe", "ArquivoPFX");
  if (pfx.empty()) {
    erro = "Certificado digital não configurado ([DFe] ArquivoPFX).";
    return false;
  }
  return abrir_certificado(pfx, s.senha_certificado, d, erro);
}

}  // namespace acbr_simulado
