// O GET com libcurl: o corpo é juntado até o limite; passar dele interrompe a transferência
// (o retorno 0 do callback), para que uma resposta enorme nunca ocupe a memória inteira.
#include "core/services/sistema/http_get.hpp"

#include <curl/curl.h>

#include <cctype>
#include <cstdlib>

#include <memory>
#include <mutex>

namespace quelta::http {

namespace {

// Shared by get and juntar through CURLOPT_WRITEDATA. `excedeu` records that the stop was
// deliberate, which curl's own error code does not tell.
struct Coleta {
  std::string corpo;
  size_t maximo = 0;
  bool excedeu = false;
};

size_t juntar(char* dados, size_t tamanho, size_t n, void* alvo) {
  auto* c = static_cast<Coleta*>(alvo);
  const size_t bytes = tamanho * n;
  // The limit is inclusive: with maximo 10 and 6 bytes held, a block of 4 enters and one of 5
  // aborts. The refused block is dropped whole, so corpo stays within maximo.
  if (c->corpo.size() + bytes > c->maximo) {
    c->excedeu = true;
    return 0;
  }
  c->corpo.append(dados, bytes);
  return bytes;
}

void iniciar_curl() {
  static std::once_flag uma_vez;
  // Threads that arrive during the first initialisation wait in call_once until it ends.
  std::call_once(uma_vez, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

Resposta get(const std::string& url, const std::vector<std::string>& cabecalhos, long segundos,
             size_t maximo_bytes) {
  iniciar_curl();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(), curl_easy_cleanup);
  Resposta r;
  // The default situacao is SemConexao, so a handle that cannot be created reads as no connection.
  if (!h) return r;
  curl_slist* lista = nullptr;
  for (const std::string& c : cabecalhos) lista = curl_slist_append(lista, c.c_str());
  // libcurl keeps the pointer and does not copy the list, so it must live until curl_easy_perform
  // returns.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> guarda(lista, curl_slist_free_all);
  Coleta coleta{.corpo = {}, .maximo = maximo_bytes, .excedeu = false};
  curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(h.get(), CURLOPT_HTTPHEADER, lista);
  curl_easy_setopt(h.get(), CURLOPT_TIMEOUT, segundos);
  curl_easy_setopt(h.get(), CURLOPT_CONNECTTIMEOUT, segundos);
  curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);  // chamado de threads de trabalho
  curl_easy_setopt(h.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h.get(), CURLOPT_MAXREDIRS, 3L);
  // Só HTTP e HTTPS, também nos redirecionamentos: um endereço de fora não leva a file:// etc.
  curl_easy_setopt(h.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, juntar);
  curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &coleta);
  const CURLcode rc = curl_easy_perform(h.get());
  // Tested before rc: the callback's abort also makes rc an error, and the result would come out
  // as SemConexao.
  if (coleta.excedeu) {
    r.situacao = Situacao::GrandeDemais;
    return r;
  }
  if (rc != CURLE_OK) return r;
  // A 404 or 500 also lands here, so the caller must look at codigo.
  r.situacao = Situacao::Respondeu;
  curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &r.codigo);
  r.corpo = std::move(coleta.corpo);
  return r;
}

std::string sem_barra_final(std::string endereco) {
  while (!endereco.empty() && endereco.back() == '/') endereco.pop_back();
  return endereco;
}

std::string endereco_base(const char* variavel, const char* padrao) {
  const char* env = std::getenv(variavel);
  // A variable that is defined but empty counts as undefined.
  return sem_barra_final(env && *env ? env : padrao);
}

std::string codificar(const std::string& valor) {
  static const char* HEX = "0123456789ABCDEF";
  std::string r;
  // unsigned char matters: a negative value would be invalid for isalnum and would index HEX out
  // of range.
  for (unsigned char c : valor) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      r += static_cast<char>(c);
    } else if (c == ' ') {
      r += '+';
    } else {
      r += '%';
      // One escape per byte: "ã" in UTF-8 is C3 A3 and becomes %C3%A3. A literal "+" becomes %2B,
      // so it is not confused with a space.
      r += HEX[c >> 4];
      r += HEX[c & 15];
    }
  }
  return r;
}

}  // namespace quelta::http
