/*
 * Sends e-mail over SMTP with libcurl from a settings row in the database, or just tries the
 * connection out. Both paths read the row, let conferir turn it into a Servidor or throw, and hand
 * that to conversar, which blocks for one SMTP conversation; sending also cleans the recipients
 * and builds the message with montar. While it runs, a debug callback notes the last error reply
 * in a Rastro, from which traduzir picks the operator's sentence. montar checks no addresses, so
 * enviar must do it first. Calls share only the one-time libcurl start.
 */
#include "core/services/sistema/email_service.hpp"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "core/comum/texto.hpp"
#include "core/database/sessao.hpp"
#include "core/services/sistema/email_mime.hpp"

namespace quelta::email {

using namespace quelta::texto;

namespace {

[[noreturn]] void recusar(const std::string& frase) { throw EmailInvalidoError(frase); }

// A configuração já conferida, com o que a conexão usa.
struct Servidor {
  std::string host;
  long porta = 587;
  bool tls_direto = false;
  std::string usuario;
  std::string senha;
  std::string remetente;
  std::string rotulo() const { return host + ":" + std::to_string(porta); }
};

// conferir validates this result and montar calls it again for the From header and the envelope,
// so the address checked is the one used. A blank remetente falls back to the login name.
std::string remetente_de(const database::Registro& cfg) {
  std::string r = aparar(cfg.texto("remetente"));
  return r.empty() ? aparar(cfg.texto("smtp_usuario")) : r;
}

// O endereço vai para a URL do libcurl: só nomes de máquina e endereços IP, para que um "@",
// "/" ou "?" na configuração não mude o que a URL pede.
bool host_aceitavel(std::string_view h) {
  if (h.empty() || h.size() > 253) return false;
  // A lone character cannot be both brackets, so the size is at least 2 here and size - 2 cannot
  // wrap. "[::1]" passes, "[]" fails the final length test.
  if (h.front() == '[' && h.back() == ']') {
    for (char c : h.substr(1, h.size() - 2))
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    return h.size() > 2;
  }
  // A colon outside brackets is refused, so "ex.com:587" does not pass: the port comes only from
  // smtp_porta.
  for (char c : h)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
  return true;
}

// Throws at the first problem found; a returned Servidor has a valid sender, an acceptable host
// and a port in range. The presence test must stay first, since all later lines dereference cfg.
Servidor conferir(const std::optional<database::Registro>& cfg) {
  if (!cfg || aparar(cfg->texto("smtp_host")).empty())
    recusar("E-mail não configurado. Preencha o servidor SMTP em Sistema → Configurações → E-mail.");
  if (!cfg->booleano("ativo")) recusar("O envio de e-mail está desativado nas configurações.");
  Servidor sv;
  sv.remetente = remetente_de(*cfg);
  if (!endereco_valido(sv.remetente)) recusar("O endereço do remetente está vazio ou inválido.");
  sv.host = aparar(cfg->texto("smtp_host"));
  if (!host_aceitavel(sv.host)) recusar("Servidor SMTP inválido: " + mime::sem_quebras(sv.host) + ".");
  // 587 replaces only a missing value. A stored 0 is kept and then refused by the range check.
  sv.porta = static_cast<long>(cfg->inteiro_ou_nulo("smtp_porta").value_or(587));
  if (sv.porta < 1 || sv.porta > 65535) recusar("Porta SMTP inválida: " + std::to_string(sv.porta) + ".");
  // Método errado fica pendurado até o tempo limite sem mensagem útil: onde a porta não deixa
  // dúvida, ela manda.
  sv.tls_direto = tls_desde_o_inicio(sv.porta, cfg->booleano("usar_ssl"));
  sv.usuario = aparar(cfg->texto("smtp_usuario"));
  // Unlike the other texts, the password is not trimmed, because spaces at its ends may belong to
  // it.
  sv.senha = cfg->texto("smtp_senha");
  return sv;
}

// Global libcurl setup must not run concurrently with itself in every build, so call_once makes
// simultaneous first sends wait for a single initialization.
void iniciar_curl() {
  static std::once_flag uma_vez;
  std::call_once(uma_vez, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// O que a conversa mostrou: a última resposta de erro do servidor e o verbo do comando que ela
// respondeu (depois dela ainda vêm RSET e QUIT). Só o verbo é guardado, nunca a linha: a do
// AUTH leva a senha.
struct Rastro {
  std::string ultimo_verbo;
  std::string verbo_recusado;
  std::string resposta_erro;
};

int ao_depurar(CURL*, curl_infotype tipo, char* dados, size_t n, void* p) {
  auto* r = static_cast<Rastro*>(p);
  std::string_view linha(dados, n);
  if (tipo == CURLINFO_HEADER_OUT) {
    const size_t fim = linha.find_first_of(" :\r\n");
    r->ultimo_verbo = maiusculas(linha.substr(0, fim));
  } else if (tipo == CURLINFO_HEADER_IN && linha.size() >= 3 && (linha[0] == '4' || linha[0] == '5') &&
             std::isdigit(static_cast<unsigned char>(linha[1]))) {
    while (!linha.empty() && (linha.back() == '\r' || linha.back() == '\n')) linha.remove_suffix(1);
    r->resposta_erro = std::string(linha);
    r->verbo_recusado = r->ultimo_verbo;
  }
  return 0;
}

// Autoridades a mais para o TLS, somadas às do sistema (nunca no lugar delas).
CURLcode ao_preparar_tls(CURL*, void* ctx, void*) {
  const char* extra = std::getenv("QUELTA_CA_EXTRA");
  if (extra == nullptr || *extra == '\0') return CURLE_OK;
  X509_STORE* loja = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ctx));
  return X509_STORE_load_file(loja, extra) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

// Must return the full size, since libcurl treats a smaller number as a write error. Without this
// callback the received data would go to standard output.
size_t descartar(char*, size_t t, size_t n, void*) { return t * n; }

// Read position over the message, which is viewed and not copied: the MensagemMontada has to
// outlive the transfer. pos never exceeds dados.size().
struct Leitura {
  std::string_view dados;
  size_t pos = 0;
};

// Hands out the next piece that fits. With 40000 bytes and a 16384-byte buffer the calls return
// 16384, 16384, 7232 and then 0, which tells libcurl the message has ended.
size_t ler_mensagem(char* destino, size_t t, size_t n, void* p) {
  auto* l = static_cast<Leitura*>(p);
  const size_t k = std::min(t * n, l->dados.size() - l->pos);
  std::memcpy(destino, l->dados.data() + l->pos, k);
  l->pos += k;
  return k;
}

// These codes share one piece of advice, because speaking TLS to a STARTTLS port, or the reverse,
// usually shows up as a failed handshake.
bool falha_de_tls(CURLcode c) {
  switch (c) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_SHUTDOWN_FAILED:
      return true;
    default:
      return false;
  }
}

bool sem_conexao(CURLcode c) {
  return c == CURLE_COULDNT_CONNECT || c == CURLE_COULDNT_RESOLVE_HOST ||
         c == CURLE_OPERATION_TIMEDOUT || c == CURLE_GOT_NOTHING;
}

// A falha do libcurl como frase ao operador, na ordem em que uma causa esconde a outra.
std::string traduzir(CURLcode c, const Rastro& r, const std::string& detalhe, const Servidor& sv) {
  // Comes before the general refusal branch: a rejected login also leaves an error reply in the
  // Rastro, and would otherwise be shown as raw server text.
  if (c == CURLE_LOGIN_DENIED)
    return "Usuário ou senha do SMTP recusados. Em contas Google ou Microsoft com verificação em "
           "duas etapas é preciso gerar uma senha de aplicativo.";
  const bool recusa = !r.resposta_erro.empty();
  // Com falhas parciais permitidas, o libcurl só para no RCPT quando todos foram recusados.
  if (recusa && r.verbo_recusado == "RCPT") return "O servidor recusou o destinatário. Confira o endereço.";
  if (recusa && r.verbo_recusado == "MAIL")
    return "O servidor recusou o remetente. Ele costuma exigir que o remetente seja a mesma conta "
           "autenticada.";
  if (c == CURLE_USE_SSL_FAILED)
    return "O servidor " + sv.rotulo() +
           " não ofereceu STARTTLS, e o login não é feito sem criptografia. Se o servidor usa TLS "
           "desde o início (porta 465), marque 'usar SSL'.";
  if (falha_de_tls(c))
    return "Falha de TLS com " + sv.rotulo() +
           ". Se a porta for 587 desmarque 'usar SSL' (o padrão dela é STARTTLS); se for 465, marque.";
  // Any other refusal is shown in the server's own words. It is tested before the connection
  // codes, so a reply that did arrive wins over "could not connect".
  if (recusa) return "O servidor SMTP recusou a operação: " + r.resposta_erro;
  if (sem_conexao(c))
    return "Não foi possível conectar em " + sv.rotulo() +
           ". Verifique o endereço, a porta e se o firewall libera a saída.";
  return detalhe.empty() ? std::string(curl_easy_strerror(c)) : detalhe;
}

using Alca = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using Lista = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// Uma conversa SMTP: conecta, (STARTTLS,) login, e então o NOOP ou o envio da mensagem.
void conversar(const Servidor& sv, const MensagemMontada* m) {
  iniciar_curl();
  Alca h(curl_easy_init(), curl_easy_cleanup);
  if (!h) throw EmailInvalidoError("Não foi possível iniciar o cliente SMTP.");
  CURL* c = h.get();
  const std::string url = std::string(sv.tls_direto ? "smtps://" : "smtp://") + sv.rotulo();
  char detalhe[CURL_ERROR_SIZE] = {0};
  Rastro rastro;
  Leitura leitura;
  Lista destinos(nullptr, curl_slist_free_all);
  const std::string de = m ? "<" + m->remetente + ">" : "";

  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detalhe);
  // Keeps libcurl from using signals for its timeouts, which would be unsuitable in a process with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Three separate limits of TIMEOUT seconds: connecting, waiting for each reply, and a transfer
  // below 1 byte per second. There is no limit on the total, so a large attachment may take longer
  // as long as it keeps moving.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, TIMEOUT);
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, TIMEOUT);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, TIMEOUT);
  // Verificação de certificado e de nome sempre ligada; não há opção que a desligue.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, ao_preparar_tls);
  // Sem login, STARTTLS quando oferecido; com login, TLS obrigatório antes do AUTH.
  if (!sv.tls_direto)
    curl_easy_setopt(c, CURLOPT_USE_SSL, sv.usuario.empty() ? CURLUSESSL_TRY : CURLUSESSL_ALL);
  // With no user name no credentials are set, and the conversation goes on without a login.
  if (!sv.usuario.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, sv.usuario.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, sv.senha.c_str());
  }
  // The debug callback is only called in verbose mode; turning this off would leave the Rastro
  // empty and traduzir without the refused verb.
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, ao_depurar);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &rastro);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, descartar);

  if (m == nullptr) {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "NOOP");
  } else {
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, de.c_str());
    curl_slist* lista = nullptr;
    for (const std::string& e : m->envelope) {
      // The append copies the text, so the temporary may die. On failure it returns null and
      // leaves the old list alone, which must then be freed here because destinos does not own it
      // yet.
      curl_slist* n = curl_slist_append(lista, ("<" + e + ">").c_str());
      if (n == nullptr) {
        curl_slist_free_all(lista);
        throw std::bad_alloc();
      }
      lista = n;
    }
    // libcurl keeps the pointer instead of copying the list, so destinos holds it through the
    // transfer.
    destinos.reset(lista);
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, destinos.get());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);
    leitura.dados = m->bruta;
    curl_easy_setopt(c, CURLOPT_READFUNCTION, ler_mensagem);
    curl_easy_setopt(c, CURLOPT_READDATA, &leitura);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    // The cast matters: the option is read as a variadic curl_off_t, and another integer width
    // would be misread.
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(m->bruta.size()));
  }
  const CURLcode cod = curl_easy_perform(c);
  if (cod != CURLE_OK) throw EmailInvalidoError(traduzir(cod, rastro, detalhe, sv));
}

// "Nome <endereco>" -> {Nome, endereco}; sem <>, só o endereço.
mime::Endereco partes_do_destinatario(std::string_view d) {
  const std::string t = aparar(d);
  const size_t abre = t.rfind('<');
  if (!t.empty() && t.back() == '>' && abre != std::string::npos) {
    std::string nome = aparar(std::string_view(t).substr(0, abre));
    if (nome.size() >= 2 && nome.front() == '"' && nome.back() == '"') nome = nome.substr(1, nome.size() - 2);
    return {nome, aparar(std::string_view(t).substr(abre + 1, t.size() - abre - 2))};
  }
  return {"", t};
}

std::vector<std::string> limpar(const std::vector<std::string>& para) {
  std::vector<std::string> r;
  for (const std::string& p : para) {
    // Breaks become spaces before trimming, so an entry made only of line breaks ends up empty and
    // is dropped. Duplicates stay.
    std::string t = aparar(mime::sem_quebras(p));
    if (!t.empty()) r.push_back(std::move(t));
  }
  return r;
}

}  // namespace

bool tls_desde_o_inicio(long porta, bool usar_ssl) {
  if (porta == 465) return true;
  if (porta == 587 || porta == 25) return false;
  return usar_ssl;
}

bool endereco_valido(std::string_view endereco) {
  const std::string e = aparar(endereco);
  auto parte = [](unsigned char c) { return c != '@' && !std::isspace(c); };
  const size_t arroba = e.find('@');
  if (arroba == std::string::npos || arroba == 0) return false;
  for (size_t i = 0; i < arroba; ++i)
    if (!parte(static_cast<unsigned char>(e[i]))) return false;
  const std::string_view dominio = std::string_view(e).substr(arroba + 1);
  // Um ponto com ao menos um caractere antes e depois; nenhum espaço nem segunda arroba.
  for (unsigned char c : dominio)
    if (c != '.' && !parte(c)) return false;
  // Skips the first and last characters of the domain: "ex.com" passes by the dot at 2, while
  // ".com" and "ex." fail. Writing p + 1 < size also copes with an empty domain, where size - 1
  // would wrap.
  for (size_t p = 1; p + 1 < dominio.size(); ++p)
    if (dominio[p] == '.') return true;
  return false;
}

std::string endereco_de(std::string_view destinatario) { return partes_do_destinatario(destinatario).endereco; }

std::vector<std::string> separar_destinatarios(std::string_view texto) {
  // Vírgula dentro de aspas ("Silva, Ana" <ana@ex.com>) ou de <> não separa destinatários.
  std::vector<std::string> r;
  std::string atual;
  bool em_aspas = false, em_angulo = false;
  for (char c : texto) {
    if (c == '"' && !em_angulo) em_aspas = !em_aspas;
    else if (c == '<' && !em_aspas) em_angulo = true;
    else if (c == '>' && !em_aspas) em_angulo = false;
    if ((c == ',' || c == ';') && !em_aspas && !em_angulo) {
      r.push_back(atual);
      atual.clear();
    } else {
      atual += c;
    }
  }
  // The last recipient has no separator after it. Empty pieces, as after a trailing ";", are
  // removed by limpar.
  r.push_back(atual);
  return limpar(r);
}

std::optional<database::Registro> configuracao(database::Sessao& s) {
  return s.consulta("configuracoes_email").ordenar("id").limite(1).primeiro();
}

Json testar(database::Sessao& s) {
  const Servidor sv = conferir(configuracao(s));
  conversar(sv, nullptr);
  return Json{{"servidor", sv.rotulo()}, {"remetente", sv.remetente}, {"mensagem", "Conexão estabelecida e autenticada."}};
}

MensagemMontada montar(const database::Registro& cfg, const std::vector<std::string>& para,
                       std::string_view assunto, std::string_view corpo, std::string_view html,
                       const std::vector<AnexoEmail>& anexos) {
  MensagemMontada r;
  r.remetente = remetente_de(cfg);
  // Trimming only decides whether the subject is blank; the text used keeps its outer spaces.
  r.assunto = aparar(mime::sem_quebras(assunto)).empty() ? "(sem assunto)" : mime::sem_quebras(assunto);
  mime::Mensagem m;
  std::string nome = aparar(cfg.texto("nome_remetente"));
  m.de = {nome.empty() ? "Quelta" : nome, r.remetente};
  for (const std::string& d : para) {
    mime::Endereco e = partes_do_destinatario(d);
    // The address is copied to the envelope before the next line moves e away.
    r.envelope.push_back(e.endereco);
    m.para.push_back(std::move(e));
  }
  m.assunto = r.assunto;
  m.texto = std::string(corpo);
  m.html = std::string(html);
  for (const AnexoEmail& a : anexos) {
    // An attachment without content is left out of both the message and the reported names.
    if (a.conteudo.empty()) continue;
    const std::string n = mime::nome_de_anexo(a.nome);
    m.anexos.push_back({n, mime::tipo_por_extensao(n), a.conteudo});
    r.anexos.push_back(n);
  }
  r.bruta = mime::escrever(m);
  return r;
}

Json enviar(database::Sessao& s, const std::vector<std::string>& para, std::string_view assunto,
            std::string_view corpo, std::string_view html, const std::vector<AnexoEmail>& anexos) {
  const std::optional<database::Registro> cfg = configuracao(s);
  const Servidor sv = conferir(cfg);
  const std::vector<std::string> destinatarios = limpar(para);
  if (destinatarios.empty()) recusar("Informe ao menos um destinatário.");
  // Collects all bad addresses before refusing, so the operator sees them together; a single one
  // stops the whole send before any connection is made.
  std::string invalidos;
  for (const std::string& d : destinatarios) {
    if (endereco_valido(endereco_de(d))) continue;
    if (!invalidos.empty()) invalidos += ", ";
    invalidos += d;
  }
  if (!invalidos.empty()) recusar("Endereço inválido: " + invalidos);
  // Dereferencing cfg is fine here because conferir has already thrown if it was empty.
  const MensagemMontada m = montar(*cfg, destinatarios, assunto, corpo, html, anexos);
  conversar(sv, &m);
  Json nomes = Json::array();
  for (const std::string& n : m.anexos) nomes.push_back(n);
  Json lista = Json::array();
  for (const std::string& d : destinatarios) lista.push_back(d);
  return Json{{"destinatarios", lista}, {"assunto", m.assunto}, {"anexos", nomes}};
}

Json enviar(database::Sessao& s, std::string_view para, std::string_view assunto,
            std::string_view corpo, std::string_view html, const std::vector<AnexoEmail>& anexos) {
  return enviar(s, separar_destinatarios(para), assunto, corpo, html, anexos);
}

}  // namespace quelta::email
