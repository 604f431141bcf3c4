// A sessão com a biblioteca nativa. Cada função é chamada por um ponteiro do tipo exato da sua
// forma de argumentos (INVOCADORES): um ponteiro de tipo errado passaria os argumentos nos
// registradores errados sem aviso nenhum, por isso nada aqui converte para um tipo genérico.
//
// Estado do processo tocado aqui, cada um com a sua trava, porque a janela pode entregar
// chamadas da página em threads próprias e duas sessões podem correr juntas:
// - o PATH, que recebe a pasta das DLLs uma vez e nunca a perde (a biblioteca guarda um handle do
//   libxml2 carregado dessa pasta e não o recarrega);
// - o gerador de despejos de falha, desligado enquanto alguma chamada está em curso e religado
//   só quando a última termina (desligar/religar por chamada, sem contagem, religaria o gerador
//   no meio da chamada de outra thread).
#include "core/acbr/biblioteca.hpp"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/comum/texto.hpp"
#include "plataforma/processo.hpp"

namespace quelta::acbr {

namespace fs = std::filesystem;

AcbrLibError::AcbrLibError(std::string metodo, int codigo, std::string mensagem)
    : FalhaExternaError(metodo + " falhou (código " + std::to_string(codigo) + ")" +
                        (mensagem.empty() ? std::string() : ": " + mensagem)),
      metodo_(std::move(metodo)),
      codigo_(codigo),
      mensagem_(std::move(mensagem)) {}

namespace {

// ---- gerador de despejos ----
std::mutex trava_despejo;
int chamadas_em_curso = 0;
std::function<void(bool)> gerador_despejo;

class SemDespejo {
 public:
  SemDespejo() {
    std::lock_guard<std::mutex> g(trava_despejo);
    if (chamadas_em_curso++ == 0 && gerador_despejo) gerador_despejo(false);
  }
  ~SemDespejo() {
    std::lock_guard<std::mutex> g(trava_despejo);
    if (--chamadas_em_curso == 0 && gerador_despejo) gerador_despejo(true);
  }
  SemDespejo(const SemDespejo&) = delete;
  SemDespejo& operator=(const SemDespejo&) = delete;
};

std::mutex trava_path;

// ---- chamadas tipadas ----
template <class T>
T valor(const Argumento& a);
template <>
bool valor<bool>(const Argumento& a) { return a.logico(); }
template <>
int32_t valor<int32_t>(const Argumento& a) { return a.inteiro(); }
template <>
const char* valor<const char*>(const Argumento& a) { return a.texto().c_str(); }

template <class... A>
struct Forma {
  template <size_t... I>
  static int sem(void* f, void* h, const std::vector<Argumento>& v, std::index_sequence<I...>) {
    return reinterpret_cast<int (*)(void*, A...)>(f)(h, valor<A>(v[I])...);
  }
  template <size_t... I>
  static int com(void* f, void* h, const std::vector<Argumento>& v, char* b, int* t, std::index_sequence<I...>) {
    return reinterpret_cast<int (*)(void*, A..., char*, int*)>(f)(h, valor<A>(v[I])..., b, t);
  }
  static int sem_resposta(void* f, void* h, const std::vector<Argumento>& v, char*, int*) {
    return sem(f, h, v, std::index_sequence_for<A...>{});
  }
  static int com_resposta(void* f, void* h, const std::vector<Argumento>& v, char* b, int* t) {
    return com(f, h, v, b, t, std::index_sequence_for<A...>{});
  }
};

using T = const char*;
using B = bool;
using I = int32_t;

struct Invocador {
  std::string_view forma;  // um caractere por argumento: t texto, b sim/não, i inteiro
  bool com_buffer;
  int (*invocar)(void*, void*, const std::vector<Argumento>&, char*, int*);
};

// As formas que as funções usadas têm (ver FUNCOES); uma forma nova entra aqui.
constexpr Invocador INVOCADORES[] = {
    {"", false, &Forma<>::sem_resposta},                   // LimparLista, Assinar, Ativar ...
    {"t", false, &Forma<T>::sem_resposta},                 // CarregarINI, CarregarXML, ConfigLer
    {"ttt", false, &Forma<T, T, T>::sem_resposta},         // ConfigGravarValor
    {"tbbbi", false, &Forma<T, B, B, B, I>::sem_resposta}, // POS_Imprimir
    {"", true, &Forma<>::com_resposta},                    // StatusServico, Versao, AcharPortas ...
    {"t", true, &Forma<T>::com_resposta},                  // NFSE_Cancelar
    {"tt", true, &Forma<T, T>::com_resposta},              // ConfigLerValor, ConsultarSituacao
    {"tb", true, &Forma<T, B>::com_resposta},              // NFE_Consultar
    {"ibbb", true, &Forma<I, B, B, B>::com_resposta},      // NFE_Enviar
    {"ttti", true, &Forma<T, T, T, I>::com_resposta},      // NFE_Cancelar
    {"tib", true, &Forma<T, I, B>::com_resposta},          // NFSE_Emitir
    {"tttt", true, &Forma<T, T, T, T>::com_resposta},      // NFSE_ConsultarNFSePorRps
};

using FnInicializar = int (*)(void**, const char*, const char*);
using FnFinalizar = int (*)(void*);
using FnResposta = int (*)(void*, char*, int*);

int invocar(const std::string& nome_completo, void* f, void* h, const std::vector<Argumento>& args,
            bool com_buffer, char* buffer, int* tamanho) {
  std::string forma;
  for (const auto& a : args) forma += a.tipo();
  for (const auto& inv : INVOCADORES)
    if (inv.com_buffer == com_buffer && inv.forma == forma) {
      SemDespejo sem_despejo;
      return inv.invocar(f, h, args, buffer, tamanho);
    }
  throw ErroInterno("Forma de argumentos sem tipo de função: " + nome_completo + "(" + forma + ")");
}

Resposta tipo_de(std::string_view modulo, std::string_view nome) {
  for (const auto& f : FUNCOES)
    if ((f.modulo.empty() || f.modulo == modulo) && f.nome == nome) return f.resposta;
  // Função fora da tabela: tratada como pedido que não se repete.
  return Resposta::Transmissao;
}

// Texto do buffer até o primeiro NUL, com os bytes que não formam UTF-8 trocados por U+FFFD, aparado.
std::string decodificar(const char* buffer, size_t limite) {
  size_t n = 0;
  while (n < limite && buffer[n] != '\0') ++n;
  std::string_view bruto(buffer, n);
  std::string r;
  r.reserve(n);
  for (size_t i = 0; i < n;) {
    unsigned char c = static_cast<unsigned char>(bruto[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len && i + len <= n && texto::utf8_valido(bruto.substr(i, len))) {
      r.append(bruto.substr(i, len));
      i += len;
    } else {
      r += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return texto::aparar(r);
}

// Chaves cujo valor é segredo: nunca aparece no texto de um erro.
bool chave_secreta(const std::string& secao, const std::string& chave) {
  std::string s = texto::minusculas(secao), k = texto::minusculas(chave);
  return (s == "dfe" && k == "senha") || (s == "nfe" && k == "csc");
}

std::string sem_segredo(std::string texto, const std::string& segredo) {
  if (segredo.empty()) return texto;
  for (size_t p; (p = texto.find(segredo)) != std::string::npos;) texto.replace(p, segredo.size(), "***");
  return texto;
}

#ifdef _WIN32
constexpr char SEPARADOR_PATH = ';';
#else
constexpr char SEPARADOR_PATH = ':';
#endif

}  // namespace

void definir_gerador_despejo(std::function<void(bool)> alternar) {
  std::lock_guard<std::mutex> g(trava_despejo);
  gerador_despejo = std::move(alternar);
}

const Modulo& modulo(std::string_view chave) {
  for (const auto& m : MODULOS)
    if (m.chave == chave) return m;
  throw AcbrIndisponivelError("Módulo desconhecido: " + std::string(chave));
}

fs::path diretorio_acbr() {
  const char* env = std::getenv("QUELTA_ACBR_DIR");
  if (env && *env) return fs::path(env);
  return plataforma::pasta_do_executavel() / "lib" / "acbr";
}

fs::path detail::caminho_dll(std::string_view chave, int bits) {
  const Modulo& m = modulo(chave);
  return diretorio_acbr() / std::string(bits == 64 ? m.dll64 : m.dll32);
}

fs::path caminho_dll(std::string_view chave) { return detail::caminho_dll(chave, BITS_PROCESSO); }

bool disponivel(std::string_view chave) {
  std::error_code e;
  return fs::is_regular_file(caminho_dll(chave), e);
}

nlohmann::json detail::diagnostico(int bits) {
  fs::path pasta = diretorio_acbr();
  std::error_code e;
  nlohmann::json modulos = nlohmann::json::array();
  bool completo = true, algum = false;
  for (const auto& m : MODULOS) {
    fs::path dll = detail::caminho_dll(m.chave, bits);
    bool presente = fs::is_regular_file(dll, e);
    double mb = 0;
    if (presente) {
      auto bytes = fs::file_size(dll, e);
      mb = e ? 0 : std::round(static_cast<double>(bytes) / 1048576.0 * 10.0) / 10.0;
    }
    completo = completo && presente;
    algum = algum || presente;
    modulos.push_back({{"chave", m.chave},
                       {"descricao", m.descricao},
                       {"arquivo", dll.filename().string()},
                       {"presente", presente},
                       {"tamanho_mb", mb}});
  }
  return {{"diretorio", pasta.string()},
          {"diretorio_existe", fs::is_directory(pasta, e)},
          {"arquitetura", bits == 64 ? "64 bits" : "32 bits"},
          {"modulos", modulos},
          {"completo", completo},
          {"algum_presente", algum}};
}

nlohmann::json diagnostico() { return detail::diagnostico(BITS_PROCESSO); }

nlohmann::json diagnostico_com_versoes() {
  nlohmann::json d = diagnostico();
  for (auto& m : d["modulos"]) {
    if (!m.value("presente", false)) continue;
    try {
      BibliotecaAcbr b(m["chave"].get<std::string>());
      EmUso uso(b);
      m["versao"] = b.versao();
    } catch (const FalhaExternaError& e) {
      m["erro"] = e.what();
    }
  }
  return d;
}

bool detail::pasta_no_path(const fs::path& pasta) {
  std::lock_guard<std::mutex> g(trava_path);
  const char* atual = std::getenv("PATH");
  std::string path = atual ? atual : "";
  std::string procurada = texto::minusculas(texto::aparar(pasta.string()));
  size_t inicio = 0;
  while (inicio <= path.size()) {
    size_t fim = path.find(SEPARADOR_PATH, inicio);
    if (fim == std::string::npos) fim = path.size();
    if (texto::minusculas(texto::aparar(path.substr(inicio, fim - inicio))) == procurada) return false;
    inicio = fim + 1;
  }
  std::string novo = pasta.string() + (path.empty() ? "" : std::string(1, SEPARADOR_PATH) + path);
#ifdef _WIN32
  _putenv_s("PATH", novo.c_str());
#else
  setenv("PATH", novo.c_str(), 1);
#endif
  return true;
}

BibliotecaAcbr::BibliotecaAcbr(std::string_view chave_modulo, std::string arquivo_config,
                               std::string chave_cripto, std::string senha_certificado)
    : modulo_(&acbr::modulo(chave_modulo)),
      arquivo_config_(std::move(arquivo_config)),
      chave_cripto_(std::move(chave_cripto)),
      senha_(std::move(senha_certificado)) {}

BibliotecaAcbr::~BibliotecaAcbr() { fechar(); }

void BibliotecaAcbr::abrir() {
  if (aberta()) return;
  fs::path dll = caminho_dll(modulo_->chave);
  fs::path pasta = dll.parent_path();
  std::string nome = dll.filename().string();
  std::error_code e;
  if (!fs::is_regular_file(dll, e))
    throw AcbrIndisponivelError(nome + " não encontrada em " + pasta.string() +
                                ". Baixe o ACBrLib do Projeto ACBr e copie as DLLs para essa pasta.");
  token_pasta_ = plataforma::adicionar_pasta_dll(pasta);
  detail::pasta_no_path(pasta);
  std::string erro;
  dll_ = plataforma::BibliotecaDinamica::carregar(dll, erro);
  if (!dll_) {
    plataforma::remover_pasta_dll(std::exchange(token_pasta_, nullptr));
    throw AcbrIndisponivelError(
        "Falha ao carregar " + nome + ": " + erro +
        ". Confira se a arquitetura da biblioteca (32 ou 64 bits) é a mesma do aplicativo (" +
        std::to_string(BITS_PROCESSO) +
        " bits) e se o pacote redistribuível do Microsoft Visual C++ exigido pelas DLLs está instalado.");
  }
  std::string nome_ini = std::string(modulo_->prefixo) + "_Inicializar";
  auto inicializar = reinterpret_cast<FnInicializar>(dll_.simbolo(nome_ini.c_str()));
  if (!inicializar) {
    dll_.descarregar();
    plataforma::remover_pasta_dll(std::exchange(token_pasta_, nullptr));
    throw AcbrIndisponivelError("A função " + nome_ini + " não existe nesta versão da biblioteca.");
  }
  void* h = nullptr;
  int rc;
  {
    SemDespejo sem_despejo;
    rc = inicializar(&h, arquivo_config_.c_str(), chave_cripto_.c_str());
  }
  if (rc != 0) {
    dll_.descarregar();
    plataforma::remover_pasta_dll(std::exchange(token_pasta_, nullptr));
    throw AcbrLibError("Inicializar", rc, "não foi possível inicializar a biblioteca");
  }
  handle_ = h;
  if (!senha_.empty()) {
    try {
      gravar_valor("DFe", "Senha", senha_);
    } catch (...) {
      fechar();
      throw;
    }
  }
}

void BibliotecaAcbr::fechar() {
  if (dll_) {
    std::string nome = std::string(modulo_->prefixo) + "_Finalizar";
    if (auto finalizar = reinterpret_cast<FnFinalizar>(dll_.simbolo(nome.c_str()))) {
      SemDespejo sem_despejo;
      finalizar(handle_);  // o resultado não muda nada: a sessão fecha de qualquer jeito
    }
  }
  handle_ = nullptr;
  dll_.descarregar();
  plataforma::remover_pasta_dll(std::exchange(token_pasta_, nullptr));
}

void* BibliotecaAcbr::funcao(std::string_view nome) const {
  if (!aberta()) throw AcbrIndisponivelError("Biblioteca não inicializada.");
  std::string completo = std::string(modulo_->prefixo) + "_" + std::string(nome);
  void* f = dll_.simbolo(completo.c_str());
  if (!f) throw AcbrIndisponivelError("A função " + completo + " não existe nesta versão da biblioteca.");
  return f;
}

void BibliotecaAcbr::chamar(std::string_view nome, const std::vector<Argumento>& argumentos) {
  void* f = funcao(nome);
  std::string completo = std::string(modulo_->prefixo) + "_" + std::string(nome);
  int rc = invocar(completo, f, handle_, argumentos, false, nullptr, nullptr);
  if (rc < 0) throw AcbrLibError(std::string(nome), rc, sem_segredo(ultimo_retorno(), senha_));
}

std::string BibliotecaAcbr::chamar_com_resposta(std::string_view nome, const std::vector<Argumento>& argumentos) {
  void* f = funcao(nome);
  std::string completo = std::string(modulo_->prefixo) + "_" + std::string(nome);
  std::vector<char> buffer(TAMANHO_BUFFER, '\0');
  int tamanho = TAMANHO_BUFFER;
  int rc = invocar(completo, f, handle_, argumentos, true, buffer.data(), &tamanho);
  if (rc < 0) throw AcbrLibError(std::string(nome), rc, sem_segredo(ultimo_retorno(), senha_));
  // O tamanho informado é o da resposta sem o NUL: uma resposta exatamente do tamanho do buffer
  // não coube inteira (o último byte deu lugar ao NUL) e também precisa ser buscada de novo.
  if (tamanho >= TAMANHO_BUFFER)
    return buscar_resposta(nome, f, argumentos, tipo_de(modulo_->chave, nome), tamanho);
  return decodificar(buffer.data(), buffer.size());
}

std::string BibliotecaAcbr::buscar_resposta(std::string_view nome, void* f, const std::vector<Argumento>& args,
                                            Resposta tipo, int tamanho) {
  std::string completo = std::string(modulo_->prefixo) + "_" + std::string(nome);
  // Poucas voltas: só se a resposta crescer entre um pedido e outro.
  for (int volta = 0; volta < 3; ++volta) {
    if (tamanho >= TAMANHO_MAXIMO)
      throw AcbrLibError(std::string(nome), -1,
                         "resposta absurdamente grande (" + std::to_string(tamanho) + " bytes)");
    int capacidade = tamanho + 1;
    std::vector<char> buffer(static_cast<size_t>(capacidade), '\0');
    int informado = capacidade;
    if (tipo == Resposta::Leitura) {
      int rc = invocar(completo, f, handle_, args, true, buffer.data(), &informado);
      if (rc < 0) throw AcbrLibError(std::string(nome), rc, sem_segredo(ultimo_retorno(), senha_));
    } else {
      // Um pedido à autoridade não se repete: mandaria a nota (ou o cancelamento) outra vez.
      // A resposta inteira fica como a última mensagem da biblioteca e é lida de lá.
      void* ultimo = funcao("UltimoRetorno");
      SemDespejo sem_despejo;
      reinterpret_cast<FnResposta>(ultimo)(handle_, buffer.data(), &informado);
    }
    if (informado < capacidade) return decodificar(buffer.data(), buffer.size());
    tamanho = informado;
  }
  throw AcbrLibError(std::string(nome), -1, "resposta incompleta: o tamanho mudou a cada pedido");
}

std::string BibliotecaAcbr::ultimo_retorno() {
  if (!aberta()) return {};
  std::string nome = std::string(modulo_->prefixo) + "_UltimoRetorno";
  auto f = reinterpret_cast<FnResposta>(dll_.simbolo(nome.c_str()));
  if (!f) return {};
  std::vector<char> buffer(TAMANHO_BUFFER, '\0');
  int tamanho = TAMANHO_BUFFER;
  {
    SemDespejo sem_despejo;
    f(handle_, buffer.data(), &tamanho);
  }
  if (tamanho >= TAMANHO_BUFFER && tamanho < TAMANHO_MAXIMO) {
    buffer.assign(static_cast<size_t>(tamanho) + 1, '\0');
    int capacidade = tamanho + 1;
    SemDespejo sem_despejo;
    f(handle_, buffer.data(), &capacidade);
  }
  return decodificar(buffer.data(), buffer.size());
}

std::string BibliotecaAcbr::versao() { return chamar_com_resposta("Versao"); }

void BibliotecaAcbr::ler_config(const std::string& arquivo) { chamar("ConfigLer", {arquivo}); }

void BibliotecaAcbr::gravar_config(const std::string& arquivo) { chamar("ConfigGravar", {arquivo}); }

std::string BibliotecaAcbr::ler_valor(const std::string& secao, const std::string& chave) {
  return chamar_com_resposta("ConfigLerValor", {secao, chave});
}

void BibliotecaAcbr::gravar_valor(const std::string& secao, const std::string& chave, const std::string& valor) {
  if (!chave_secreta(secao, chave)) {
    chamar("ConfigGravarValor", {secao, chave, valor});
    return;
  }
  try {
    chamar("ConfigGravarValor", {secao, chave, valor});
  } catch (const AcbrLibError& e) {
    // A mensagem da biblioteca pode repetir o valor recusado; um segredo não sai num erro.
    throw AcbrLibError(e.metodo(), e.codigo(), sem_segredo(e.mensagem(), valor));
  }
}

}  // namespace quelta::acbr
