// Apoio dos testes: o servidor HTTP de respostas prontas (servidor_respostas.py) num processo
// próprio, em loopback numa porta livre, encerrado quando o objeto sai de cena.
//
//   apoio::ServidorRespostas srv;                  // srv.url() == "http://127.0.0.1:PORTA"
//   srv.responder_mensagens(200, R"({"mensagens": []})");
//   srv.pedidos();                                 // os caminhos pedidos até agora
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/apoio/pasta_dados.hpp"

namespace apoio {

class ServidorRespostas {
 public:
  explicit ServidorRespostas(const std::string& script);
#ifdef QUELTA_FONTE  // os programas de teste conhecem a pasta das fontes; a biblioteca de apoio não
  ServidorRespostas() : ServidorRespostas(std::string(QUELTA_FONTE) + "/tests/apoio/servidor_respostas.py") {}
#endif
  ~ServidorRespostas();
  ServidorRespostas(const ServidorRespostas&) = delete;
  ServidorRespostas& operator=(const ServidorRespostas&) = delete;

  std::string url() const;
  // A resposta de /api/mensagens dos próximos pedidos.
  void responder_mensagens(int status, const std::string& corpo);
  // Cada pedido como "caminho?consulta User-Agent", na ordem.
  std::vector<std::string> pedidos() const;

 private:
  PastaTemporaria pasta_{"quelta_http_"};
  pid_t pid_ = -1;
  int porta_ = 0;
};

}  // namespace apoio
